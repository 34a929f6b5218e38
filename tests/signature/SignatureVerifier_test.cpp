#include "signature/SignatureVerifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <openssl/pem.h>

#include "qmtag/CertificateSet.h"
#include "qmtag/CertificateTable.h"
#include "qmtag/SignedImage.h"
#include "signature/SignatureFixtures.h"
#include "signature/SignedImageLayout.h"
#include "utils/OpenSslHandles.h"

namespace {

const std::uint8_t* imageBytesOf(const std::string& file) {
  return reinterpret_cast<const std::uint8_t*>(file.data());
}

std::string devCa() { return signatureFixture("ca.pem"); }

// The layout reader's reason, or else the verifier's: empty when `file` passes.
std::string verifyProgram(const std::string& file, const std::string& ca = devCa()) {
  SignedImageLayout layout;
  const std::string reason = readAuthenticodeLayout(imageBytesOf(file), file.size(), layout);
  return reason.empty() ? verifySignedImage(imageBytesOf(file), file.size(), layout,
                                            SignedContent::AuthenticodeImage, ca)
                        : reason;
}

std::string verifyAppended(const std::string& file, const std::string& ca = devCa()) {
  SignedImageLayout layout;
  const std::string reason = readAppendedSignatureLayout(imageBytesOf(file), file.size(), layout);
  return reason.empty() ? verifySignedImage(imageBytesOf(file), file.size(), layout,
                                            SignedContent::DetachedData, ca)
                        : reason;
}

std::uint32_t get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// Offsets in the fixtures' PE32 image (tests/signature/make-signature-fixtures).
constexpr std::size_t kChecksum = 0x80 + 24 + 64;
constexpr std::size_t kTableOffsetField = 0x80 + 24 + 96 + 4 * 8;
constexpr std::size_t kCode = 0x200;

std::string changed(std::string file, std::size_t at) {
  file[at] = static_cast<char>(file[at] ^ 0x01);
  return file;
}

struct Case {
  const char* what;
  std::string file;
  std::string ca;
  const char* reason; // a part of the expected reason
};

TEST(AuthenticodeSignature, SignedProgramsOfTheMakerPass) {
  EXPECT_EQ(verifyProgram(signatureFixture("pe.signed")), "");
  EXPECT_EQ(verifyProgram(signatureFixture("pe64.signed")), "");
  // Several pinned certificates: any of them is an anchor.
  EXPECT_EQ(
      verifyProgram(signatureFixture("pe.signed"), signatureFixture("foreign-ca.pem") + devCa()),
      "");
  // The checksum is no part of the digest (signing tools fill it in afterwards).
  std::string checksum = signatureFixture("pe.signed");
  put32(checksum, kChecksum, 0x12345678);
  EXPECT_EQ(verifyProgram(checksum), "");
}

TEST(AuthenticodeSignature, RefusesUnsignedTamperedAndForeignPrograms) {
  const std::string signed_ = signatureFixture("pe.signed");
  ASSERT_FALSE(signed_.empty());
  const std::size_t table = get32(signed_, kTableOffsetField);
  std::string appended = signed_ + std::string(8, '\0');
  std::string overSection = signed_;
  put32(overSection, kTableOffsetField, kCode);
  std::string revision = signed_;
  revision[table + 5] = 0x01; // revision 1.0
  std::string longerTable = signed_ + std::string(8, '\0');
  put32(longerTable, kTableOffsetField + 4, get32(signed_, kTableOffsetField + 4) + 8);
  std::string notPe = signed_;
  notPe[0] = 'X';
  const Case cases[] = {
      {"unsigned", signatureFixture("pe.unsigned"), devCa(), "the file is not signed"},
      {"one byte of code changed", changed(signed_, kCode), devCa(),
       "the file's digest does not match its signature"},
      {"a header byte changed", changed(signed_, 0x80 + 8), devCa(),
       "the file's digest does not match its signature"},
      {"bytes after the table", appended, devCa(),
       "the file's digest does not match its signature"},
      {"the signature's last byte changed", changed(signed_, signed_.size() - 9), devCa(),
       "the signature does not verify"},
      {"signed by another CA", signatureFixture("pe.foreign"), devCa(),
       "does not chain to the pinned CA"},
      {"pinned another CA", signed_, signatureFixture("foreign-ca.pem"),
       "does not chain to the pinned CA"},
      {"no pinned CA", signed_, "", "no pinned code-signing CA"},
      {"a TLS client certificate", signatureFixture("pe.client-eku"), devCa(),
       "not for code signing"},
      {"SHA-1", signatureFixture("pe.sha1"), devCa(), "not accepted"},
      {"the table over the code", overSection, devCa(), "the certificate table is malformed"},
      {"another revision", revision, devCa(), "the certificate table is malformed"},
      {"a table with room for more", longerTable, devCa(), "the certificate table"},
      {"cut short", signed_.substr(0, signed_.size() - 16), devCa(),
       "the certificate table is malformed"},
      {"no MZ", notPe, devCa(), "not a Windows program"},
      {"an appended signature", signatureFixture("data.signed"), devCa(), "not a Windows program"},
  };
  for (const Case& c : cases) {
    const std::string reason = verifyProgram(c.file, c.ca);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

// The DER of the first certificate in `pem`.
std::string derOfPem(const std::string& pem) {
  const UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  const UniqueX509 certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  std::string der(static_cast<std::size_t>(std::max(0, i2d_X509(certificate.get(), nullptr))),
                  '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(&der[0]);
  i2d_X509(certificate.get(), &cursor);
  return der;
}

// `file` with the DER certificates `extra` added to its signature's certificate set, before or
// after those it has (the set is outside what the signature covers).
std::string withExtraCertificates(const std::string& file, const std::string& extra, bool first) {
  const qmtag::CertificateTable table = qmtag::readCertificateTable(file);
  std::string certificates;
  for (const qmtag::CertificateSpan& span : qmtag::readCertificates(table.signature)) {
    certificates += table.signature.substr(span.offset, span.size);
  }
  const std::string signature =
      qmtag::withCertificates(table.signature, first ? extra + certificates : certificates + extra);
  return qmtag::withCertificateEntry(file, table, signature, "");
}

TEST(AuthenticodeSignature, ExtraCertificatesNeverSwayTheVerdict) {
  const std::string genuine = signatureFixture("pe.signed");
  const std::string impostor = signatureFixture("pe.impostor");
  ASSERT_FALSE(impostor.empty());
  // The maker's own code-signing certificate, and a self-signed look-alike of the pinned CA
  // (its subject, serial and key identifier with another key).
  const qmtag::CertificateTable table = qmtag::readCertificateTable(genuine);
  const qmtag::CertificateSpan signer = qmtag::readCertificates(table.signature)[0];
  const std::string makersSigner = table.signature.substr(signer.offset, signer.size);
  const std::string lookalikeCa = derOfPem(signatureFixture("lookalike-ca.pem"));
  ASSERT_FALSE(lookalikeCa.empty());
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "extra certificates first" : "extra certificates last");
    EXPECT_EQ(verifyProgram(withExtraCertificates(genuine, lookalikeCa, first)), "");
    EXPECT_EQ(verifyProgram(withExtraCertificates(genuine, makersSigner, first)), "");
    // The impostor's signer names the maker's certificate (issuer and serial): the first
    // certificate of that name is the signer's, so either the signature or the chain fails.
    EXPECT_NE(
        verifyProgram(withExtraCertificates(impostor, makersSigner, first))
            .find(first ? "the signature does not verify" : "does not chain to the pinned CA"),
        std::string::npos);
    EXPECT_NE(verifyProgram(withExtraCertificates(signatureFixture("pe.foreign"),
                                                  lookalikeCa + makersSigner, first))
                  .find("does not chain to the pinned CA"),
              std::string::npos);
  }
  // A genuine program tagged in a certificate of its own passes; foreign ones stay refused.
  EXPECT_EQ(verifyProgram(qmtag::withTag(genuine, "7b7d")), "");
  const Case refusals[] = {
      {"a look-alike chain of the pinned CA", impostor, devCa(), "does not chain to the pinned CA"},
      {"a look-alike chain, tagged", qmtag::withTag(impostor, "7b7d"), devCa(),
       "does not chain to the pinned CA"},
      {"another CA, tagged", qmtag::withTag(signatureFixture("pe.foreign"), "7b7d"), devCa(),
       "does not chain to the pinned CA"},
      {"the maker's, tagged after the signature", qmtag::withTag(genuine, "7b7d", true), devCa(),
       "the certificate table holds data beyond the signature"},
  };
  for (const Case& c : refusals) {
    const std::string reason = verifyProgram(c.file, c.ca);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

TEST(AuthenticodeSignature, EveryTruncationIsRefused) {
  const std::string signed_ = signatureFixture("pe.signed");
  for (std::size_t length = 0; length < signed_.size(); ++length) {
    EXPECT_NE(verifyProgram(signed_.substr(0, length)), "") << length;
  }
}

TEST(AppendedSignature, SignedDataOfTheMakerPasses) {
  EXPECT_EQ(verifyAppended(signatureFixture("data.signed")), "");
}

TEST(AppendedSignature, RefusesUnsignedTamperedAndForeignData) {
  const std::string signed_ = signatureFixture("data.signed");
  ASSERT_FALSE(signed_.empty());
  std::string longer = signed_;
  longer[signed_.size() - 16] = static_cast<char>(longer[signed_.size() - 16] + 1);
  std::string huge = signed_;
  huge[signed_.size() - 10] = 0x7F;
  const Case cases[] = {
      {"unsigned", signatureFixture("data.unsigned"), devCa(), "the file is not signed"},
      {"a signed program", signatureFixture("pe.signed"), devCa(), "the file is not signed"},
      {"one byte of content changed", changed(signed_, 10), devCa(),
       "the signature does not verify"},
      {"another magic", changed(signed_, signed_.size() - 1), devCa(), "the file is not signed"},
      {"a length one too long", longer, devCa(), "the signature is malformed"},
      {"a length past the start", huge, devCa(), "the signature is malformed"},
      {"signed by another CA", signatureFixture("data.foreign"), devCa(),
       "does not chain to the pinned CA"},
      {"a TLS client certificate", signatureFixture("data.client-eku"), devCa(),
       "not for code signing"},
  };
  for (const Case& c : cases) {
    const std::string reason = verifyAppended(c.file, c.ca);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

TEST(AppendedSignature, EveryTruncationIsRefused) {
  const std::string signed_ = signatureFixture("data.signed");
  for (std::size_t length = 0; length < signed_.size(); ++length) {
    EXPECT_NE(verifyAppended(signed_.substr(0, length)), "") << length;
  }
}

} // namespace
