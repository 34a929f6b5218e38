/*
 * Tests qmtag::readCertificates and qmtag::withCertificates. readCertificates lists the
 * certificates of a PKCS#7 SignedData as offset and size spans. withCertificates rewrites the
 * certificate set with given bytes and re-encodes the lengths that enclose it. Besides a real
 * signature from the fixtures, der and signedData build synthetic ContentInfos, so length forms
 * and refusals can be checked byte for byte. OpenSSL parses the results to confirm they stay
 * valid, and each refusal must throw TagError from both functions.
 */
#include "qmtag/CertificateSet.h"

#include <gtest/gtest.h>

#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "qmtag/CertificateTable.h"
#include "qmtag/TagError.h"
#include "signature/SignatureFixtures.h"
#include "utils/OpenSslHandles.h"

using qmtag::CertificateSpan;
using qmtag::readCertificates;
using qmtag::TagError;
using qmtag::withCertificates;

namespace {

// A DER element with a one-byte tag and its shortest length.
std::string der(unsigned char tag, const std::string& contents) {
  std::string out(1, static_cast<char>(tag));
  const std::size_t size = contents.size();
  // Short form below 0x80, then 0x81 and one byte, then 0x82 and two bytes: 100 bytes give 0x64,
  // and 300 give 0x82 0x01 0x2C. Contents must stay below 0x10000 bytes.
  if (size < 0x80) {
    out += static_cast<char>(size);
  } else if (size < 0x100) {
    out += "\x81" + std::string(1, static_cast<char>(size));
  } else {
    out += "\x82" + std::string(1, static_cast<char>(size >> 8)) +
           std::string(1, static_cast<char>(size & 0xFF));
  }
  return out + contents;
}

const std::string kSignedDataOid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9);
const std::string kDataOid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01", 9);

// A ContentInfo of a SignedData whose certificate set holds `certificates` (omitted when
// `withSet` is false), with signer infos of `signerInfos`.
std::string signedData(const std::string& certificates, bool withSet = true,
                       const std::string& type = kSignedDataOid,
                       const std::string& signerInfos = std::string(20, 's')) {
  // SignedData fields in order: version 1, an empty digest-algorithm set, the encapsulated content
  // of the data type, the optional [0] certificate set, and the signer-info set.
  const std::string body = der(0x02, "\x01") + der(0x31, "") + der(0x30, der(0x06, kDataOid)) +
                           (withSet ? der(0xA0, certificates) : std::string()) +
                           der(0x31, signerInfos);
  // ContentInfo is SEQUENCE { type, [0] { SignedData } }, so a change in the set's size moves
  // every enclosing length.
  return der(0x30, der(0x06, type) + der(0xA0, der(0x30, body)));
}

std::string realSignature() {
  // The DER signature from the certificate table of the signed fixture program.
  return qmtag::readCertificateTable(signatureFixture("pe.signed")).signature;
}

std::string spanOf(const std::string& signature, const CertificateSpan& span) {
  return signature.substr(span.offset, span.size);
}

TEST(QmtagCertificateSet, ReadsAndKeepsTheCertificatesOfARealSignature) {
  const std::string signature = realSignature();
  const std::vector<CertificateSpan> spans = readCertificates(signature);
  ASSERT_EQ(spans.size(), 1u);
  const std::string certificate = spanOf(signature, spans[0]);
  const auto* cursor = reinterpret_cast<const unsigned char*>(certificate.data());
  const UniqueX509 parsed(d2i_X509(nullptr, &cursor, static_cast<long>(certificate.size())));
  ASSERT_TRUE(parsed);
  char name[256] = {};
  X509_NAME_oneline(X509_get_subject_name(parsed.get()), name, sizeof name);
  EXPECT_NE(std::string(name).find("Code Signing"), std::string::npos) << name;
  // Writing back the same certificate set must reproduce the signature byte for byte.
  EXPECT_EQ(withCertificates(signature, certificate), signature);
}

TEST(QmtagCertificateSet, AnAddedCertificateFollowsTheOthersAndTakingItOutRestoresEveryByte) {
  const std::string signature = realSignature();
  const std::string certificate = spanOf(signature, readCertificates(signature)[0]);
  // Any DER element will do for the set; a second copy of the signer's is one the TLS library
  // can parse.
  const std::string grown = withCertificates(signature, certificate + certificate);
  const std::vector<CertificateSpan> spans = readCertificates(grown);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spanOf(grown, spans[1]), certificate);
  const auto* cursor = reinterpret_cast<const unsigned char*>(grown.data());
  const UniquePkcs7 parsed(d2i_PKCS7(nullptr, &cursor, static_cast<long>(grown.size())));
  ASSERT_TRUE(parsed);
  // d2i_PKCS7 advances the cursor past what it parsed. Ending exactly at the string's end shows
  // the re-encoded lengths cover the whole signature and nothing trails it.
  EXPECT_EQ(cursor, reinterpret_cast<const unsigned char*>(grown.data()) + grown.size());
  EXPECT_EQ(sk_X509_num(parsed.get()->d.sign->cert), 2);
  EXPECT_EQ(sk_PKCS7_SIGNER_INFO_num(PKCS7_get_signer_info(parsed.get())), 1);
  // Shrinking back to the one certificate undoes the length changes as well, so every byte matches
  // again.
  EXPECT_EQ(withCertificates(grown, certificate), signature);
}

TEST(QmtagCertificateSet, LengthsGrowAndShrinkInTheirShortestForm) {
  const std::string small = der(0x30, std::string(100, 'a'));
  const std::string large = der(0x30, std::string(300, 'b'));
  const std::string original = signedData(small);
  // With `small` the outer SEQUENCE holds 161 bytes, so its length takes the 0x81 form. Adding the
  // 304-byte `large` pushes it past 255 and into the 0x82 form.
  ASSERT_EQ(static_cast<unsigned char>(original[1]), 0x81);
  const std::string grown = withCertificates(original, small + large);
  EXPECT_EQ(grown, signedData(small + large));
  EXPECT_EQ(static_cast<unsigned char>(grown[1]), 0x82);
  EXPECT_EQ(readCertificates(grown).size(), 2u);
  EXPECT_EQ(withCertificates(grown, small), original);
  // An empty set stays a set.
  EXPECT_EQ(withCertificates(original, ""), signedData(""));
  EXPECT_TRUE(readCertificates(signedData("")).empty());
}

struct SetRefusal {
  const char* name;
  std::string signature;
};

TEST(QmtagCertificateSet, RefusesWhatIsNoSignedDataWithACertificateSet) {
  const std::string good = signedData(der(0x30, "cert"));
  std::string indefinite = good;
  // 0x80 as the first length byte is DER's indefinite-length form, which must be refused.
  indefinite[1] = static_cast<char>(0x80);
  const std::vector<SetRefusal> cases = {
      {"nothing", ""},
      {"not a SEQUENCE", "\x31\x00"},
      {"another content type", signedData(der(0x30, "cert"), true, kDataOid)},
      {"no certificate set", signedData("", false)},
      {"an indefinite length", indefinite},
      {"bytes after the ContentInfo", good + "x"},
  };
  for (const SetRefusal& refusal : cases) {
    SCOPED_TRACE(refusal.name);
    EXPECT_THROW(readCertificates(refusal.signature), TagError);
    EXPECT_THROW(withCertificates(refusal.signature, ""), TagError);
  }
  // A certificate element claiming 5 bytes when only 2 remain in the set must be refused.
  EXPECT_THROW(readCertificates(signedData(der(0x30, "cert") + "\x30\x05" + "ab")), TagError);
  // Every proper prefix of a valid signature, the empty one included, must throw.
  for (std::size_t length = 0; length < good.size(); ++length) {
    EXPECT_THROW(readCertificates(good.substr(0, length)), TagError) << length;
  }
}

} // namespace
