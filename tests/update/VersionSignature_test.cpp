#include "update/VersionSignature.h"

#include <gtest/gtest.h>

#include "qmversion/VersionSigner.h"

namespace {

// RFC 8032, section 7.1, test 1: the empty message.
const VersionPublicKey kRfcKey = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                  0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                  0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
const char* const kRfcSignature =
    "5VZDAMNgrHKQhuLMgG6CioSHfx645dl02HPgZSJJAVVfuIIVkKM7rMYeOXAc+bRr0lv18FlbviRlUUFDjnoQCw==";
const std::string kHeader = std::string(kVersionSignatureHeader) + "\n";

std::string rfcLine() { return "ed25519 21fe31dfa154a261 " + std::string(kRfcSignature) + "\n"; }

TEST(VersionSignature, TheRfcVectorVerifiesAndNamesItsKey) {
  EXPECT_EQ(versionKeyId(kRfcKey), "21fe31dfa154a261");
  std::vector<VersionSignatureLine> lines;
  ASSERT_TRUE(parseVersionSignatureFile(kHeader + rfcLine(), lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(verifyEd25519(kRfcKey, "", lines[0].signature));
  EXPECT_FALSE(verifyEd25519(kRfcKey, " ", lines[0].signature));
  auto flipped = lines[0].signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(verifyEd25519(kRfcKey, "", flipped));
  VersionPublicKey notAPoint{};
  notAPoint.fill(0xff);
  EXPECT_FALSE(verifyEd25519(notAPoint, "", lines[0].signature));
}

TEST(VersionSignature, OnlyTheExactFormIsRead) {
  const std::string line = rfcLine();
  const std::string body = line.substr(0, line.size() - 1);
  const std::string other = "ed25519 0123456789abcdef " + std::string(kRfcSignature);
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {kHeader + line, true},
      {kHeader + body, true}, // no LF after the last line
      {std::string(kVersionSignatureHeader) + "\r\n" + body + "\r\n", true},
      {kHeader + line + other + "\n", true},
      {"", false},
      {kHeader, false}, // no signature
      {line, false},    // no header
      {"quillmere-version-signature 2\n" + line, false},
      {kHeader + "\n" + line, false}, // a blank line
      {kHeader + line + "\n", false},
      {kHeader + line + line, false}, // the same key twice
      {kHeader + "ed448 21fe31dfa154a261 " + kRfcSignature + "\n", false},
      {kHeader + "ed25519 21FE31DFA154A261 " + kRfcSignature + "\n", false},
      {kHeader + "ed25519 21fe31dfa154a26 " + kRfcSignature + "\n", false},
      {kHeader + "ed25519  21fe31dfa154a261 " + kRfcSignature + "\n", false},
      {kHeader + body + " \n", false},
      {kHeader + "ed25519 21fe31dfa154a261 " + std::string(kRfcSignature).substr(0, 86) + "\n",
       false},
      // The last character carries bits beyond the 64 bytes: not the canonical encoding.
      {kHeader + "ed25519 21fe31dfa154a261 " + std::string(kRfcSignature).substr(0, 85) + "D==\n",
       false},
      {kHeader + "ed25519 21fe31dfa154a261 " + std::string(kRfcSignature).substr(0, 84) + "*w==\n",
       false},
      {kHeader + std::string(1, '\0') + line, false},
  };
  for (const auto& c : cases) {
    std::vector<VersionSignatureLine> lines;
    EXPECT_EQ(parseVersionSignatureFile(c.text, lines), c.valid) << c.text;
    EXPECT_EQ(lines.empty(), !c.valid);
  }
  std::string many = kHeader;
  for (int i = 0; i <= static_cast<int>(kMaxVersionSignatures); ++i) {
    many += "ed25519 00000000000000" + std::string(1, 'a' + i / 10) + std::to_string(i % 10) + " " +
            kRfcSignature + "\n";
  }
  std::vector<VersionSignatureLine> lines;
  EXPECT_FALSE(parseVersionSignatureFile(many, lines));
}

class SignedDocuments : public ::testing::Test {
protected:
  void SetUp() override {
    for (UniquePrivateKey* key : {&first, &second, &foreign}) {
      *key = newVersionKey();
      ASSERT_TRUE(*key);
    }
    ASSERT_TRUE(rawVersionPublicKey(first.get(), pinned[0]));
    ASSERT_TRUE(rawVersionPublicKey(second.get(), pinned[1]));
  }
  std::string sign(std::vector<EVP_PKEY*> keys, const std::string& text = kDocument) {
    return signVersionDocument(text, keys);
  }
  VersionSignatureVerdict check(const std::string& signature, const std::string& text = kDocument) {
    return checkVersionSignature(text, signature, {pinned[0], pinned[1]});
  }

  static inline const std::string kDocument = "{\"version\": \"2.10.0\"}\n";
  UniquePrivateKey first, second, foreign;
  VersionPublicKey pinned[2];
};

TEST_F(SignedDocuments, EitherPinnedKeyVerifiesAndEveryPinnedLineMustHold) {
  using V = VersionSignatureVerdict;
  const std::string byForeign = sign({foreign.get()});
  const std::string byBoth = sign({first.get(), second.get()});
  // A good line of the first key beside a bad one of the second.
  std::string mixed =
      sign({first.get()}) + sign({second.get()}, "another document").substr(kHeader.size());
  EXPECT_EQ(check(sign({first.get()})), V::Verified);
  EXPECT_EQ(check(sign({second.get()})), V::Verified);
  EXPECT_EQ(check(byBoth), V::Verified);
  EXPECT_EQ(check(sign({foreign.get(), second.get()})), V::Verified);
  EXPECT_EQ(check(byForeign), V::NoPinnedKey);
  EXPECT_EQ(check(mixed), V::BadSignature);
  EXPECT_EQ(check(byBoth, kDocument + " "), V::BadSignature);
  EXPECT_EQ(check(""), V::Malformed);
  EXPECT_EQ(checkVersionSignature(kDocument, byBoth, {}), V::NoPinnedKey);
}

TEST_F(SignedDocuments, EveryFlippedBitOfTheDocumentOrTheSignatureIsRefused) {
  const std::string signature = sign({first.get()});
  for (std::size_t at = 0; at < kDocument.size(); ++at) {
    std::string changed = kDocument;
    changed[at] ^= 0x01;
    EXPECT_EQ(check(signature, changed), VersionSignatureVerdict::BadSignature) << at;
  }
  std::vector<VersionSignatureLine> lines;
  ASSERT_TRUE(parseVersionSignatureFile(signature, lines));
  for (std::size_t at = 0; at < 64; ++at) {
    auto changed = lines[0].signature;
    changed[at] ^= 0x80;
    EXPECT_FALSE(verifyEd25519(pinned[0], kDocument, changed)) << at;
  }
  // A changed character of the signature file: malformed, or a signature that does not hold.
  for (std::size_t at = 0; at < signature.size(); ++at) {
    std::string changed = signature;
    changed[at] ^= 0x01;
    EXPECT_NE(check(changed), VersionSignatureVerdict::Verified) << at;
  }
}

TEST_F(SignedDocuments, TheSignerRefusesTheSameKeyTwiceAndKeysOfAnotherKind) {
  EXPECT_EQ(sign({first.get(), first.get()}), "");
  EXPECT_EQ(sign({}), "");
  EXPECT_EQ(readVersionPrivateKey("no key").get(), nullptr);
  VersionPublicKey raw;
  EXPECT_TRUE(readVersionPublicKey(publicKeyPem(second.get()), raw));
  EXPECT_EQ(raw, pinned[1]);
  const UniquePrivateKey again = readVersionPrivateKey(privateKeyPem(first.get()));
  ASSERT_TRUE(again);
  EXPECT_EQ(check(sign({again.get()})), VersionSignatureVerdict::Verified);
}

} // namespace
