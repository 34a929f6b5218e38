/*
 * Builds the self-signed certificate that carries a download tag, and finds that tag inside a
 * certificate's DER. makeTagCertificate fills a new X509 through describe and addExtensions, signs
 * it with a fresh key and returns its DER. findTagField reads raw DER through readDerElement
 * alone. findExtensions walks the Certificate and the TBSCertificate to the [3] extensions field,
 * and readTagExtension matches each Extension's OID and locates the marker and room. Each OpenSSL
 * object lives in a Unique handle, so early returns free it.
 */
#include "qmtag/TagCertificate.h"

#include <algorithm>
#include <cstring>

#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rand.h>

#include "qmtag/TagError.h"
#include "qmtag/TagFormat.h"
#include "signature/Der.h"
#include "utils/OpenSslHandles.h"

namespace qmtag {

const char* const kTagExtensionOid = "2.25.193940972724554805796395137863516326060.1";
// readTagExtension compares these 21 content bytes against an Extension's OBJECT IDENTIFIER
// contents, byte for byte.
const std::string kTagExtensionOidDer("\x69\x82\xA3\xE7\xD6\x8D\x9B\x8D\x9A\x9B\xC5\x8C\xC5\x81\xA9"
                                      "\xE2\xD2\x8A\x91\x2C\x01",
                                      21);

namespace {

constexpr std::uint8_t kDerBoolean = 0x01;
// The context-specific, constructed tag 3.
constexpr std::uint8_t kExtensionsField = 0xA3; // [3] EXPLICIT of the TBSCertificate

const unsigned char* ascii(const char* text) {
  return reinterpret_cast<const unsigned char*>(text);
}

// A random positive serial number of 16 bytes.
bool setSerial(X509* certificate) {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    return false;
  }
  // Clearing the top bit keeps the DER INTEGER positive, and setting the next bit keeps the first
  // byte non-zero, so the serial always encodes in exactly 16 content bytes.
  bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7F) | 0x40);
  const UniqueBignum number(BN_bin2bn(bytes, sizeof bytes, nullptr));
  return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate));
}

// Version, serial, names, validity and key.
bool describe(X509* certificate, EVP_PKEY* key) {
  X509_NAME* name = X509_get_subject_name(certificate);
  // The issuer is the subject's own name, which makes the certificate self-signed; the chain stops
  // at the first call that fails.
  return X509_set_version(certificate, X509_VERSION_3) == 1 && setSerial(certificate) &&
         X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, ascii("Quillworks"), -1, -1, 0) ==
             1 &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, ascii("Quillmere Download Tag"), -1,
                                    -1, 0) == 1 &&
         X509_set_issuer_name(certificate, name) == 1 &&
         X509_gmtime_adj(X509_getm_notBefore(certificate), 0) != nullptr &&
         ASN1_TIME_set_string_X509(X509_getm_notAfter(certificate), "99991231235959Z") == 1 &&
         X509_set_pubkey(certificate, key) == 1;
}

// The tag extension: its value is the DER of an OCTET STRING holding `value`.
bool addTagExtension(X509* certificate, const std::string& value) {
  // The extension's value (outer) holds the DER of the inner OCTET STRING, so the marker sits two
  // OCTET STRING layers deep, as readTagExtension expects.
  const UniqueOctetString inner(ASN1_OCTET_STRING_new());
  const UniqueOctetString outer(ASN1_OCTET_STRING_new());
  const UniqueAsn1Object oid(OBJ_txt2obj(kTagExtensionOid, 1));
  if (!inner || !outer || !oid ||
      ASN1_OCTET_STRING_set(inner.get(), ascii(value.data()), static_cast<int>(value.size())) !=
          1) {
    return false;
  }
  // The first i2d call, with no output, only measures the size; a negative result becomes an empty
  // string, which fails below.
  std::string der(
      static_cast<std::size_t>(std::max(0, i2d_ASN1_OCTET_STRING(inner.get(), nullptr))), '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(&der[0]);
  if (der.empty() || i2d_ASN1_OCTET_STRING(inner.get(), &cursor) != static_cast<int>(der.size()) ||
      ASN1_OCTET_STRING_set(outer.get(), ascii(der.data()), static_cast<int>(der.size())) != 1) {
    return false;
  }
  // The 0 makes the extension non-critical.
  const UniqueExtension extension(X509_EXTENSION_create_by_OBJ(nullptr, oid.get(), 0, outer.get()));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

bool addExtensions(X509* certificate, const std::string& value) {
  // A new BASIC_CONSTRAINTS says CA:FALSE.
  const UniqueBasicConstraints constraints(BASIC_CONSTRAINTS_new());
  // The 1 makes basicConstraints critical.
  return constraints &&
         X509_add1_ext_i2d(certificate, NID_basic_constraints, constraints.get(), 1,
                           X509V3_ADD_DEFAULT) == 1 &&
         addTagExtension(certificate, value);
}

// Measures first and then writes; an empty result signals failure, which makeTagCertificate turns
// into TagError.
std::string derOf(X509* certificate) {
  std::string der(static_cast<std::size_t>(std::max(0, i2d_X509(certificate, nullptr))), '\0');
  auto* cursor = reinterpret_cast<unsigned char*>(&der[0]);
  if (der.empty() || i2d_X509(certificate, &cursor) != static_cast<int>(der.size())) {
    return std::string();
  }
  return der;
}

// The extensions SEQUENCE of the certificate at `data`; false when it has none.
bool findExtensions(const std::uint8_t* data, std::size_t size, DerElement& extensions) {
  DerElement certificate, tbs;
  // Each read is bounded by the end of its enclosing element, which starts from `size`.
  if (!readDerElement(data, size, 0, certificate) || certificate.tag != kDerSequence ||
      !readDerElement(data, certificate.end(), certificate.contents, tbs) ||
      tbs.tag != kDerSequence) {
    return false;
  }
  // Walks the TBSCertificate's fields in order until the [3] field, skipping each other field by
  // its end.
  for (std::size_t at = tbs.contents; at < tbs.end();) {
    DerElement field;
    if (!readDerElement(data, tbs.end(), at, field)) {
      return false;
    }
    if (field.tag == kExtensionsField) {
      // [3] is EXPLICIT, so its contents are the Extensions SEQUENCE itself.
      return readDerElement(data, field.end(), field.contents, extensions) &&
             extensions.tag == kDerSequence;
    }
    at = field.end();
  }
  return false;
}

// Whether `extension` (an Extension SEQUENCE at `data`) is the tag extension; if so, fills
// `field` as far as its value is well formed.
bool readTagExtension(const std::uint8_t* data, const DerElement& extension, TagField& field) {
  DerElement oid, value, inner;
  // An Extension is the extnID, an optional critical BOOLEAN and then extnValue; the OID must
  // match in both length and bytes.
  if (!readDerElement(data, extension.end(), extension.contents, oid) ||
      oid.tag != kDerObjectIdentifier || oid.length != kTagExtensionOidDer.size() ||
      std::memcmp(data + oid.contents, kTagExtensionOidDer.data(), oid.length) != 0) {
    return false;
  }
  // From here on the extension counts as the tag even when its value is malformed: roomSize stays
  // 0, and certificatePlace rejects that.
  field = TagField();
  if (!readDerElement(data, extension.end(), oid.end(), value) ||
      (value.tag == kDerBoolean && !readDerElement(data, extension.end(), value.end(), value))) {
    return true;
  }
  // The value must be an OCTET STRING that holds exactly one inner OCTET STRING, starting with the
  // marker and followed by at least N's two bytes.
  if (value.tag == kDerOctetString && readDerElement(data, value.end(), value.contents, inner) &&
      inner.tag == kDerOctetString && inner.end() == value.end() &&
      inner.length >= kTagMarker.size() + 2 &&
      std::memcmp(data + inner.contents, kTagMarker.data(), kTagMarker.size()) == 0) {
    field.marker = inner.contents;
    // An inner string of the marker plus 256 bytes gives a roomSize of 256; marker is counted from
    // `data`, the certificate's first byte.
    field.roomSize = inner.length - kTagMarker.size();
  }
  return true;
}

} // namespace

std::string makeTagCertificate(const std::string& text) {
  // The value is the marker followed by a room of kTagRoomSize bytes built by roomBytes.
  const std::string value = kTagMarker + roomBytes(text, kTagRoomSize);
  // The key signs the certificate and is freed when the function returns.
  const UniquePrivateKey key(EVP_EC_gen("P-256"));
  const UniqueX509 certificate(X509_new());
  std::string der;
  if (key && certificate && describe(certificate.get(), key.get()) &&
      addExtensions(certificate.get(), value) &&
      X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0) {
    der = derOf(certificate.get());
  }
  // Clears OpenSSL's error queue on success and on failure, so no stale errors reach later calls.
  ERR_clear_error();
  if (der.empty()) {
    throw TagError("the TLS library could not make the tag's certificate");
  }
  return der;
}

bool findTagField(const std::uint8_t* data, std::size_t size, TagField& field) {
  DerElement extensions;
  if (!findExtensions(data, size, extensions)) {
    return false;
  }
  // A malformed Extension element ends the search with false.
  for (std::size_t at = extensions.contents; at < extensions.end();) {
    DerElement extension;
    if (!readDerElement(data, extensions.end(), at, extension) || extension.tag != kDerSequence) {
      return false;
    }
    // The first extension with the tag OID wins, even when its roomSize is 0.
    if (readTagExtension(data, extension, field)) {
      return true;
    }
    at = extension.end();
  }
  return false;
}

} // namespace qmtag
