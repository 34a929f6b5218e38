// The certificate set of an Authenticode signature: the `certificates` field of its PKCS#7
// SignedData (RFC 2315), which the signature does not cover. Read and rewritten in the DER bytes
// themselves, so that every other byte of the signature stays as it was.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qmtag {

// One element of the set: where its DER element (tag to end) lies in the signature, in bytes.
struct CertificateSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// The elements of the certificate set of `signature` (the DER of a ContentInfo of type
// signedData), in their order. Throws TagError when `signature` is not such a ContentInfo with
// definite lengths and nothing after it, or its SignedData has no certificate set.
std::vector<CertificateSpan> readCertificates(const std::string& signature);

// `signature` with the contents of its certificate set replaced by `certificates` (DER elements
// one after another), and the lengths of the set, the SignedData and the two elements around it
// encoded anew (shortest form). Throws TagError like readCertificates (the set's old elements
// are not read).
std::string withCertificates(const std::string& signature, const std::string& certificates);

} // namespace qmtag
