#include "update/VersionSignature.h"

#include <algorithm>

#include <openssl/evp.h>

#include "utils/OpenSslHandles.h"
#include "utils/Sha256.h"
#include "utils/StringUtils.h"

namespace {

bool isKeyId(const std::string& text) {
  if (text.size() != 16) {
    return false;
  }
  for (const char c : text) {
    if (hexDigitValue(c) < 0 || (c >= 'A' && c <= 'F')) {
      return false;
    }
  }
  return true;
}

// Decodes the 88 Base64 characters of a signature; false unless they are exactly the canonical
// encoding of 64 bytes.
bool decodeSignature(const std::string& text, std::array<unsigned char, 64>& signature) {
  if (text.size() != 88 || text.compare(86, 2, "==") != 0) {
    return false;
  }
  unsigned char decoded[66];
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  if (EVP_DecodeBlock(decoded, in, 88) != 66) {
    return false;
  }
  unsigned char again[89];
  if (EVP_EncodeBlock(again, decoded, 64) != 88 ||
      text.compare(0, 88, reinterpret_cast<char*>(again), 88) != 0) {
    return false;
  }
  std::copy(decoded, decoded + 64, signature.begin());
  return true;
}

// Reads one "ed25519 <key id> <signature>" line.
bool parseLine(const std::string& line, VersionSignatureLine& out) {
  const std::vector<std::string> fields = splitString(line, " ");
  if (fields.size() != 3 || fields[0] != "ed25519" || !isKeyId(fields[1])) {
    return false;
  }
  out.keyId = fields[1];
  return decodeSignature(fields[2], out.signature);
}

bool readLines(const std::string& text, std::vector<VersionSignatureLine>& lines) {
  std::vector<std::string> rows = splitString(text, "\n");
  if (rows.back().empty()) {
    rows.pop_back(); // the last line's own LF
  }
  for (std::string& row : rows) {
    if (!row.empty() && row.back() == '\r') {
      row.pop_back();
    }
  }
  if (rows.size() < 2 || rows.size() > kMaxVersionSignatures + 1 ||
      rows[0] != kVersionSignatureHeader) {
    return false;
  }
  for (std::size_t i = 1; i < rows.size(); ++i) {
    VersionSignatureLine line;
    if (!parseLine(rows[i], line)) {
      return false;
    }
    for (const VersionSignatureLine& earlier : lines) {
      if (earlier.keyId == line.keyId) {
        return false;
      }
    }
    lines.push_back(line);
  }
  return true;
}

} // namespace

std::string versionKeyId(const VersionPublicKey& key) {
  return sha256Hex(key.data(), key.size()).substr(0, 16);
}

bool parseVersionSignatureFile(const std::string& text, std::vector<VersionSignatureLine>& lines) {
  lines.clear();
  if (!readLines(text, lines)) {
    lines.clear();
    return false;
  }
  return true;
}

bool verifyEd25519(const VersionPublicKey& key, const std::string& message,
                   const std::array<unsigned char, 64>& signature) {
  const UniquePrivateKey publicKey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
  const UniqueDigestContext context(EVP_MD_CTX_new());
  if (!publicKey || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    return false;
  }
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

VersionSignatureVerdict checkVersionSignature(const std::string& document,
                                              const std::string& signatureFile,
                                              const std::vector<VersionPublicKey>& pinned) {
  std::vector<VersionSignatureLine> lines;
  if (!parseVersionSignatureFile(signatureFile, lines)) {
    return VersionSignatureVerdict::Malformed;
  }
  bool signedByPinned = false;
  for (const VersionPublicKey& key : pinned) {
    const std::string id = versionKeyId(key);
    for (const VersionSignatureLine& line : lines) {
      if (line.keyId != id) {
        continue;
      }
      if (!verifyEd25519(key, document, line.signature)) {
        return VersionSignatureVerdict::BadSignature;
      }
      signedByPinned = true;
    }
  }
  return signedByPinned ? VersionSignatureVerdict::Verified : VersionSignatureVerdict::NoPinnedKey;
}

const char* versionSignatureVerdictText(VersionSignatureVerdict verdict) {
  switch (verdict) {
  case VersionSignatureVerdict::Verified:
    return "verified";
  case VersionSignatureVerdict::Malformed:
    return "the signature file is malformed";
  case VersionSignatureVerdict::NoPinnedKey:
    return "the document is signed by no pinned key";
  case VersionSignatureVerdict::BadSignature:
    return "the signature does not verify";
  }
  return "unknown verdict";
}
