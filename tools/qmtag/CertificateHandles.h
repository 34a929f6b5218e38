// Owners for the OpenSSL objects qmtag makes a tag's certificate with (see utils/UniqueHandle.h;
// certificates and object identifiers have theirs in credentials/OpenSslHandles.h).
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include "utils/UniqueHandle.h"

namespace qmtag_handles_detail {
inline void freeKey(EVP_PKEY* key) noexcept { EVP_PKEY_free(key); }
inline void freeBignum(BIGNUM* number) noexcept { BN_free(number); }
inline void freeOctetString(ASN1_OCTET_STRING* string) noexcept { ASN1_OCTET_STRING_free(string); }
inline void freeExtension(X509_EXTENSION* extension) noexcept { X509_EXTENSION_free(extension); }
inline void freeConstraints(BASIC_CONSTRAINTS* constraints) noexcept {
  BASIC_CONSTRAINTS_free(constraints);
}
} // namespace qmtag_handles_detail

namespace qmtag {
using UniqueKey = UniqueHandle<EVP_PKEY*, qmtag_handles_detail::freeKey, 0>;
using UniqueBignum = UniqueHandle<BIGNUM*, qmtag_handles_detail::freeBignum, 0>;
using UniqueOctetString =
    UniqueHandle<ASN1_OCTET_STRING*, qmtag_handles_detail::freeOctetString, 0>;
using UniqueExtension = UniqueHandle<X509_EXTENSION*, qmtag_handles_detail::freeExtension, 0>;
using UniqueBasicConstraints =
    UniqueHandle<BASIC_CONSTRAINTS*, qmtag_handles_detail::freeConstraints, 0>;
} // namespace qmtag
