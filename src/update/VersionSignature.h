// The detached signature of the version document ("clientversioninfo.json.sig"): its text form,
// the ids of the public keys, and its check with Ed25519 against the keys a build pins.
//
// The file is UTF-8 text, lines ending in LF (a CR before the LF is taken too):
//   quillmere-version-signature 1
//   ed25519 <key id> <signature>
//   ...
// one line per signing key (at most kMaxVersionSignatures, no key twice), where the key id is
// versionKeyId of the public key and the signature is the Ed25519 signature of the document's
// exact bytes, 64 bytes in standard Base64 (88 characters with their padding). tools/qmversion
// writes it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// The first line of a signature file.
inline constexpr const char* kVersionSignatureHeader = "quillmere-version-signature 1";
// The most signature lines a file may hold (two during a key's rotation; room for more).
inline constexpr std::size_t kMaxVersionSignatures = 8;

// A raw Ed25519 public key (RFC 8032: 32 bytes).
using VersionPublicKey = std::array<unsigned char, 32>;

// One line of a signature file.
struct VersionSignatureLine {
  std::string keyId;                         // 16 lower-case hexadecimal digits
  std::array<unsigned char, 64> signature{}; // the raw Ed25519 signature
};

// The id that names `key` in signature files: the first 8 bytes of the SHA-256 digest of its 32
// bytes, as 16 lower-case hexadecimal digits. Empty when the digest cannot be made.
std::string versionKeyId(const VersionPublicKey& key);

// Reads a signature file's text into `lines` (replaced). False, with `lines` empty, for anything
// but the form above: another first line, an empty or extra blank line, another algorithm, a key
// id of another form, a signature that is no canonical Base64 of 64 bytes, a key named twice, no
// signature line or more than kMaxVersionSignatures.
bool parseVersionSignatureFile(const std::string& text, std::vector<VersionSignatureLine>& lines);

// Whether `signature` is a valid Ed25519 signature of `message` by `key`. False for a key that is
// no valid point too.
bool verifyEd25519(const VersionPublicKey& key, const std::string& message,
                   const std::array<unsigned char, 64>& signature);

// What a signature file says about a document.
enum class VersionSignatureVerdict {
  Verified,     // at least one line of a pinned key, and every such line verifies
  Malformed,    // the file is not of the form above
  NoPinnedKey,  // no line names a pinned key
  BadSignature, // a line of a pinned key does not verify the document
};

// Checks `document` (its exact bytes) against the signature file's text: lines of keys that are
// not pinned are passed over (a later build's key, say), but every line of a pinned key must
// verify. `pinned` may be empty (then nothing verifies).
VersionSignatureVerdict checkVersionSignature(const std::string& document,
                                              const std::string& signatureFile,
                                              const std::vector<VersionPublicKey>& pinned);

// The verdict in words for the log ("verified", "the signature file is malformed", ...).
const char* versionSignatureVerdictText(VersionSignatureVerdict verdict);
