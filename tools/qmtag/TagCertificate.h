// The certificate that carries a download tag inside an Authenticode signature's certificate set:
// self-signed, part of no chain, with the tag in an extension of a private OID. The certificate
// set is not covered by the signature, so adding, removing or changing it keeps the signature
// valid, and the certificate table holds nothing after the signature but zero padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qmtag {

// The OID of the tag extension: 2.25.193940972724554805796395137863516326060.1. Its arc is the
// UUID 91e7ac34-d8d3-46e2-8c8a-054e2a4288ac written as an OID (ITU-T X.667, an arc that needs no
// registration), which Quillmere's release tooling took as its own; .1 under it is the tag.
extern const char* const kTagExtensionOid;
// The same OID as DER contents (without its tag and length bytes).
extern const std::string kTagExtensionOidDer;

// The DER of a new certificate that carries `text`: version 3, a random positive serial of 16
// bytes, issuer and subject "O=Quillworks, CN=Quillmere Download Tag", valid from now to
// 9999-12-31 23:59:59 UTC (RFC 5280's "no expiry"), a fresh P-256 key that signs it (ECDSA with
// SHA-256) and is then forgotten, a critical basicConstraints of CA:FALSE and the tag extension,
// not critical, whose value is the DER of an OCTET STRING: the marker, then the room of
// kTagRoomSize bytes (TagFormat.h). Throws TagError when `text` does not fit the room, or the TLS
// library fails.
std::string makeTagCertificate(const std::string& text);

// Where a certificate's tag lies: offsets and sizes in bytes, from its DER element's first byte.
struct TagField {
  // The marker's first byte; the room follows it.
  std::size_t marker = 0;
  // The room's size: from after the marker to the end of the extension's value. 0 when the
  // value is not an OCTET STRING of the marker and at least two bytes.
  std::size_t roomSize = 0;
};

// Whether the DER certificate of `size` bytes at `data` has the tag extension; if so, fills
// `field`. False for other certificates and for bytes that are no certificate. Never reads
// outside the `size` bytes.
bool findTagField(const std::uint8_t* data, std::size_t size, TagField& field);

} // namespace qmtag
