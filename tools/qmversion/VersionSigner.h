// The maker's side of the version document's signature: Ed25519 key pairs, and signature files
// (src/update/VersionSignature.h has the form) made with them. qmversion's commands and the tests
// sign with it.
#pragma once

#include <string>
#include <vector>

#include "update/VersionSignature.h"
#include "utils/OpenSslHandles.h"

// A new Ed25519 key pair; null when OpenSSL cannot make one. The caller owns it.
UniquePrivateKey newVersionKey();

// `key`'s private key as unencrypted PKCS#8 PEM; empty on failure.
std::string privateKeyPem(EVP_PKEY* key);
// `key`'s public key as SubjectPublicKeyInfo PEM (what QM_VERSION_KEYS takes); empty on failure.
std::string publicKeyPem(EVP_PKEY* key);

// The Ed25519 private key of PEM text (PKCS#8, unencrypted); null for anything else. The caller
// owns it.
UniquePrivateKey readVersionPrivateKey(const std::string& pem);

// The raw public key of `key` (private or public) into `raw`; false when it is no Ed25519 key.
bool rawVersionPublicKey(EVP_PKEY* key, VersionPublicKey& raw);

// The raw Ed25519 public key of PEM text (SubjectPublicKeyInfo) into `raw`; false for anything
// else.
bool readVersionPublicKey(const std::string& pem, VersionPublicKey& raw);

// The signature file of `document` (its exact bytes) with one line for each of `keys`, in their
// order; empty when a key is no Ed25519 key, a key comes twice, there are none or more than
// kMaxVersionSignatures, or signing fails. Borrows the keys.
std::string signVersionDocument(const std::string& document, const std::vector<EVP_PKEY*>& keys);
