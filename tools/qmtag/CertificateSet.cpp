#include "qmtag/CertificateSet.h"

#include <cstdint>

#include "qmtag/TagError.h"
#include "signature/Der.h"

namespace qmtag {

namespace {

// The DER of the OID 1.2.840.113549.1.7.2 (PKCS#7 signedData), without tag and length.
const std::string kSignedDataOid("\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02", 9);
constexpr std::uint8_t kContextZero = 0xA0; // [0], constructed
constexpr std::uint8_t kInteger = 0x02;
constexpr std::uint8_t kSet = 0x31;

// The elements that lead from the ContentInfo to the certificate set.
struct SetPath {
  DerElement contentInfo;
  DerElement content; // [0] EXPLICIT around the SignedData
  DerElement signedData;
  DerElement set;
};

const std::uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Reads the element at `offset`, which must have `tag` and end by `limit`.
DerElement element(const std::string& der, std::size_t limit, std::size_t offset,
                   std::uint8_t tag) {
  DerElement found;
  if (!readDerElement(bytesOf(der), limit, offset, found) || found.tag != tag) {
    throw TagError("the signature is no PKCS#7 SignedData with a certificate set");
  }
  return found;
}

SetPath findSet(const std::string& der) {
  SetPath path;
  path.contentInfo = element(der, der.size(), 0, kDerSequence);
  const DerElement type =
      element(der, path.contentInfo.end(), path.contentInfo.contents, kDerObjectIdentifier);
  path.content = element(der, path.contentInfo.end(), type.end(), kContextZero);
  path.signedData = element(der, path.content.end(), path.content.contents, kDerSequence);
  const std::size_t end = path.signedData.end();
  const DerElement version = element(der, end, path.signedData.contents, kInteger);
  const DerElement digests = element(der, end, version.end(), kSet);
  const DerElement inner = element(der, end, digests.end(), kDerSequence);
  path.set = element(der, end, inner.end(), kContextZero);
  if (path.contentInfo.end() != der.size() || path.content.end() != path.contentInfo.end() ||
      path.signedData.end() != path.content.end() ||
      der.compare(type.contents, type.length, kSignedDataOid) != 0) {
    throw TagError("the signature is no PKCS#7 SignedData with a certificate set");
  }
  return path;
}

// The shortest DER header of an element with `tag` and `length` bytes of contents.
std::string header(std::uint8_t tag, std::size_t length) {
  std::string bytes(1, static_cast<char>(tag));
  if (length < 0x80) {
    return bytes + static_cast<char>(length);
  }
  std::string digits;
  for (std::size_t rest = length; rest > 0; rest >>= 8) {
    digits.insert(digits.begin(), static_cast<char>(rest & 0xFF));
  }
  return bytes + static_cast<char>(0x80 | digits.size()) + digits;
}

// The element `outer` of `der` with `inner` (one of its children) replaced by `replacement`.
std::string rewrapped(const std::string& der, const DerElement& outer, const DerElement& inner,
                      const std::string& replacement) {
  const std::string contents = der.substr(outer.contents, inner.start - outer.contents) +
                               replacement + der.substr(inner.end(), outer.end() - inner.end());
  return header(outer.tag, contents.size()) + contents;
}

} // namespace

std::vector<CertificateSpan> readCertificates(const std::string& signature) {
  const SetPath path = findSet(signature);
  std::vector<CertificateSpan> certificates;
  for (std::size_t at = path.set.contents; at < path.set.end();) {
    DerElement certificate;
    if (!readDerElement(bytesOf(signature), path.set.end(), at, certificate)) {
      throw TagError("the signature's certificate set is malformed");
    }
    certificates.push_back({certificate.start, certificate.end() - certificate.start});
    at = certificate.end();
  }
  return certificates;
}

std::string withCertificates(const std::string& signature, const std::string& certificates) {
  const SetPath path = findSet(signature);
  const std::string set = header(path.set.tag, certificates.size()) + certificates;
  const std::string signedData = rewrapped(signature, path.signedData, path.set, set);
  const std::string content = rewrapped(signature, path.content, path.signedData, signedData);
  return rewrapped(signature, path.contentInfo, path.content, content);
}

} // namespace qmtag
