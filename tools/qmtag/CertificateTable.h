// The certificate table of a signed 32-bit Windows executable (its bytes in memory): where its one
// WIN_CERTIFICATE entry lies, the signature's DER data in it, and the image with a new entry.
#pragma once

#include <cstddef>
#include <string>

namespace qmtag {

// What qmtag reads of an image's certificate table (file offsets and sizes in bytes).
struct CertificateTable {
  std::size_t checksumField = 0;
  std::size_t directorySizeField = 0;
  // The table: the file's last part, one entry.
  std::size_t offset = 0;
  std::size_t size = 0;
  // Whether the entry's own length counts its zero padding, as osslsigncode writes it.
  bool lengthCountsPadding = true;
  // The signature's DER data (a PKCS#7 ContentInfo), at file offset offset + 8.
  std::string signature;
  // What follows the DER data up to the table's end: a tag, padding, or anything else.
  std::string tail;
};

// Reads the table of `image`. Throws TagError for an image that is not a signed PE32 executable:
// unsigned, x64, PE32+, truncated, a table that is not the file's last part or holds other than
// one Authenticode entry, DER data that does not start with a SEQUENCE of two length bytes or
// runs past its entry.
CertificateTable readCertificateTable(const std::string& image);

// `image` (read as `table`) with its entry holding `signature` and then `tail`, zero-padded to a
// multiple of 8 bytes. The entry's length (in the form the image had), the certificate
// directory's size and a non-zero PE checksum are updated. None of these is covered by the
// Authenticode digest, and neither is the table.
std::string withCertificateEntry(const std::string& image, const CertificateTable& table,
                                 const std::string& signature, const std::string& tail);

} // namespace qmtag
