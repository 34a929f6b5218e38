/*
 * Wraps OpenSSL's EVP and PEM calls to make, store, load and use Ed25519 keys for signing version
 * documents. Each key passes isEd25519, so other key types are refused. PEM text goes through
 * memory BIOs held by the handle types. signVersionDocument writes a header line, then one
 * signatureLine per key.
 */
#include "qmversion/VersionSigner.h"

#include <openssl/pem.h>

namespace {

// The whole contents of a memory stream.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  // Memory BIO data is not NUL-terminated, so `size` bounds the copy. A size of zero or below
  // gives empty text.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

bool isEd25519(EVP_PKEY* key) { return key != nullptr && EVP_PKEY_id(key) == EVP_PKEY_ED25519; }

// One "ed25519 <key id> <signature>" line with its LF; empty on failure.
std::string signatureLine(const std::string& document, EVP_PKEY* key) {
  VersionPublicKey raw;
  // Ed25519 is signed in one shot with no digest named, so the document's exact bytes are signed
  // whole.
  const UniqueDigestContext context(EVP_MD_CTX_new());
  if (!rawVersionPublicKey(key, raw) || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1) {
    return {};
  }
  unsigned char signature[64];
  std::size_t size = sizeof(signature);
  if (EVP_DigestSign(context.get(), signature, &size,
                     reinterpret_cast<const unsigned char*>(document.data()),
                     document.size()) != 1 ||
      size != sizeof(signature)) {
    return {};
  }
  // 64 signature bytes encode to 88 base64 characters, plus the NUL that EVP_EncodeBlock writes.
  unsigned char text[89];
  EVP_EncodeBlock(text, signature, 64);
  return "ed25519 " + versionKeyId(raw) + " " + reinterpret_cast<char*>(text) + "\n";
}

} // namespace

UniquePrivateKey newVersionKey() {
  EVP_PKEY* key = nullptr;
  // If init or keygen fails, `key` stays null and so does the result.
  const UniqueKeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  if (context && EVP_PKEY_keygen_init(context.get()) == 1) {
    EVP_PKEY_keygen(context.get(), &key);
  }
  return UniquePrivateKey(key);
}

std::string privateKeyPem(EVP_PKEY* key) {
  const UniqueBio bio(BIO_new(BIO_s_mem()));
  if (!bio || !isEd25519(key) ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return {};
  }
  return bioText(bio.get());
}

std::string publicKeyPem(EVP_PKEY* key) {
  const UniqueBio bio(BIO_new(BIO_s_mem()));
  if (!bio || !isEd25519(key) || PEM_write_bio_PUBKEY(bio.get(), key) != 1) {
    return {};
  }
  return bioText(bio.get());
}

UniquePrivateKey readVersionPrivateKey(const std::string& pem) {
  const UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  UniquePrivateKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                           : nullptr);
  // A PEM key of any other type is freed here and null is returned.
  return isEd25519(key.get()) ? std::move(key) : UniquePrivateKey();
}

bool rawVersionPublicKey(EVP_PKEY* key, VersionPublicKey& raw) {
  // `size` is in and out: the buffer's capacity going in, and the key's length coming back, which
  // must fill `raw` exactly.
  std::size_t size = raw.size();
  return isEd25519(key) && EVP_PKEY_get_raw_public_key(key, raw.data(), &size) == 1 &&
         size == raw.size();
}

bool readVersionPublicKey(const std::string& pem, VersionPublicKey& raw) {
  const UniqueBio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  const UniquePrivateKey key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr)
                                 : nullptr);
  return rawVersionPublicKey(key.get(), raw);
}

std::string signVersionDocument(const std::string& document, const std::vector<EVP_PKEY*>& keys) {
  if (keys.empty() || keys.size() > kMaxVersionSignatures) {
    return {};
  }
  std::string file = std::string(kVersionSignatureHeader) + "\n";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Every pair is compared, so a repeated key refuses the whole file.
    for (std::size_t j = 0; j < i; ++j) {
      if (EVP_PKEY_eq(keys[i], keys[j]) == 1) {
        return {};
      }
    }
    const std::string line = signatureLine(document, keys[i]);
    // One failed key gives an empty result, never a partial file.
    if (line.empty()) {
      return {};
    }
    file += line;
  }
  return file;
}
