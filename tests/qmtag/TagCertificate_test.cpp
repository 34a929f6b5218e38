#include "qmtag/TagCertificate.h"

#include <gtest/gtest.h>

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <string>

#include "qmtag/CertificateSet.h"
#include "qmtag/CertificateTable.h"
#include "qmtag/TagError.h"
#include "qmtag/TagFormat.h"
#include "signature/SignatureFixtures.h"
#include "utils/OpenSslHandles.h"

using qmtag::findTagField;
using qmtag::makeTagCertificate;
using qmtag::TagField;

namespace {

const std::uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

UniqueX509 parse(const std::string& der) {
  const unsigned char* cursor = bytesOf(der);
  UniqueX509 certificate(d2i_X509(nullptr, &cursor, static_cast<long>(der.size())));
  EXPECT_EQ(cursor, bytesOf(der) + der.size());
  return certificate;
}

// The contents of the OCTET STRING that is the value of the tag extension of `certificate`.
std::string tagExtensionValue(X509* certificate, bool& critical) {
  const UniqueAsn1Object oid(OBJ_txt2obj(qmtag::kTagExtensionOid, 1));
  const int index = X509_get_ext_by_OBJ(certificate, oid.get(), -1);
  X509_EXTENSION* extension = X509_get_ext(certificate, index);
  if (extension == nullptr) {
    return "";
  }
  critical = X509_EXTENSION_get_critical(extension) != 0;
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
  const unsigned char* cursor = ASN1_STRING_get0_data(value);
  const UniqueOctetString inner(d2i_ASN1_OCTET_STRING(nullptr, &cursor, ASN1_STRING_length(value)));
  if (!inner) {
    return "";
  }
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(inner.get())),
                     static_cast<std::size_t>(ASN1_STRING_length(inner.get())));
}

TEST(QmtagTagCertificate, IsSelfSignedOfNoAuthorityAndCarriesTheRoomInANonCriticalExtension) {
  const std::string der = makeTagCertificate("abc");
  const UniqueX509 certificate = parse(der);
  ASSERT_TRUE(certificate);
  EXPECT_EQ(X509_get_version(certificate.get()), X509_VERSION_3);
  EXPECT_EQ(X509_NAME_cmp(X509_get_issuer_name(certificate.get()),
                          X509_get_subject_name(certificate.get())),
            0);
  EXPECT_EQ(X509_verify(certificate.get(), X509_get0_pubkey(certificate.get())), 1);
  // Not a CA, said in a critical extension.
  EXPECT_FALSE(X509_get_extension_flags(certificate.get()) & EXFLAG_CA);
  const int constraints = X509_get_ext_by_NID(certificate.get(), NID_basic_constraints, -1);
  EXPECT_TRUE(X509_EXTENSION_get_critical(X509_get_ext(certificate.get(), constraints)));
  // Valid until 9999-12-31 23:59:59 UTC.
  std::tm notAfter = {};
  ASSERT_EQ(ASN1_TIME_to_tm(X509_get0_notAfter(certificate.get()), &notAfter), 1);
  EXPECT_EQ(notAfter.tm_year + 1900, 9999);
  EXPECT_EQ(notAfter.tm_yday, 364);
  EXPECT_EQ(notAfter.tm_hour * 3600 + notAfter.tm_min * 60 + notAfter.tm_sec, 86399);
  bool critical = true;
  const std::string room = qmtag::roomBytes("abc", qmtag::kTagRoomSize);
  EXPECT_EQ(tagExtensionValue(certificate.get(), critical), qmtag::kTagMarker + room);
  EXPECT_FALSE(critical);

  TagField field;
  ASSERT_TRUE(findTagField(bytesOf(der), der.size(), field));
  EXPECT_EQ(der.substr(field.marker, 12), qmtag::kTagMarker);
  EXPECT_EQ(field.roomSize, qmtag::kTagRoomSize);
  EXPECT_EQ(der.substr(field.marker + 12, field.roomSize), room);
}

TEST(QmtagTagCertificate, TheOidsDerIsWhatTheTlsLibraryEncodes) {
  const UniqueAsn1Object oid(OBJ_txt2obj(qmtag::kTagExtensionOid, 1));
  ASSERT_TRUE(oid);
  std::string der(static_cast<std::size_t>(i2d_ASN1_OBJECT(oid.get(), nullptr)), '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(&der[0]);
  i2d_ASN1_OBJECT(oid.get(), &cursor);
  EXPECT_EQ(der, "\x06\x15" + qmtag::kTagExtensionOidDer);
}

TEST(QmtagTagCertificate, EveryCertificateHasAKeyAndSerialOfItsOwn) {
  const UniqueX509 first = parse(makeTagCertificate("abc"));
  const UniqueX509 second = parse(makeTagCertificate("abc"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(
      ASN1_INTEGER_cmp(X509_get0_serialNumber(first.get()), X509_get0_serialNumber(second.get())),
      0);
  EXPECT_NE(EVP_PKEY_eq(X509_get0_pubkey(first.get()), X509_get0_pubkey(second.get())), 1);
  EXPECT_THROW(makeTagCertificate(""), qmtag::TagError);
  EXPECT_THROW(makeTagCertificate(std::string(qmtag::kMaxTagTextSize + 1, 'a')), qmtag::TagError);
}

TEST(QmtagTagCertificate, FindsTheFieldOnlyInATagCertificateAndNeverReadsPastIt) {
  const std::string signature =
      qmtag::readCertificateTable(signatureFixture("pe.signed")).signature;
  const qmtag::CertificateSpan signer = qmtag::readCertificates(signature)[0];
  TagField field;
  EXPECT_FALSE(findTagField(bytesOf(signature) + signer.offset, signer.size, field));
  EXPECT_FALSE(findTagField(bytesOf(std::string(64, '\x30')), 64, field));

  std::string der = makeTagCertificate("abc");
  ASSERT_TRUE(findTagField(bytesOf(der), der.size(), field));
  // Cut short anywhere, it is no certificate (ASan sees any read past the copy).
  for (std::size_t length = 0; length < der.size(); length += 7) {
    const std::vector<std::uint8_t> cut(der.begin(), der.begin() + length);
    TagField ignored;
    EXPECT_FALSE(findTagField(cut.data(), cut.size(), ignored)) << length;
  }
  // The extension without the marker in its value: a tag certificate with no usable room.
  der[field.marker] = 'X';
  ASSERT_TRUE(findTagField(bytesOf(der), der.size(), field));
  EXPECT_EQ(field.roomSize, 0u);
}

} // namespace
