/*
 * Locates and rewrites the certificate table of a 32-bit PE image held as a byte string.
 * readCertificateTable checks the MZ and PE headers through optionalHeader and reads data
 * directory 4. It requires the table to end the file, and readEntry splits the table's single
 * WIN_CERTIFICATE entry into the DER signature and the bytes after it. withCertificateEntry takes
 * that CertificateTable back with a new signature and tail. It rebuilds the entry, rewrites the
 * entry length and the directory size, and recomputes a non-zero PE checksum. All multi-byte
 * fields are little-endian.
 */
#include "qmtag/CertificateTable.h"

#include <cstdint>

#include "qmtag/PeChecksum.h"
#include "qmtag/TagError.h"

namespace qmtag {

namespace {

// wRevision and wCertificateType of a WIN_CERTIFICATE header, compared at entry offsets 4 and 6.
constexpr std::uint16_t kRevision2 = 0x0200;
constexpr std::uint16_t kPkcsSignedData = 0x0002;

// Widened to 64 bits so that le32's shift and the offset sums built from these values stay in
// range.
std::uint64_t le16(const std::string& bytes, std::uint64_t at) {
  return static_cast<unsigned char>(bytes[at]) |
         std::uint64_t(static_cast<unsigned char>(bytes[at + 1])) << 8;
}
std::uint64_t le32(const std::string& bytes, std::uint64_t at) {
  return le16(bytes, at) | le16(bytes, at + 2) << 16;
}
// Overwrites four existing bytes in little-endian order and never grows the string.
void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
  }
}
// Rounds up to a multiple of 8, the alignment of certificate entries: 13 becomes 16, and 16 stays
// 16.
std::size_t roundUp8(std::size_t size) { return (size + 7) / 8 * 8; }

// The PE header checks: the offset of the optional header of a PE32 image.
std::uint64_t optionalHeader(const std::string& image) {
  const std::uint64_t size = image.size();
  if (size < 64 || image[0] != 'M' || image[1] != 'Z') {
    throw TagError("not a Windows executable (no MZ header)");
  }
  // e_lfanew at offset 60 gives the PE signature's file offset; the 64-byte minimum above makes it
  // readable.
  const std::uint64_t pe = le32(image, 60);
  if (pe + 24 + 2 > size || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) {
    throw TagError("not a Windows executable (no PE header)");
  }
  // The Machine field follows the 4-byte signature; 0x8664 is the x64 machine type.
  if (le16(image, pe + 4) == 0x8664) {
    throw TagError("an x64 executable: only 32-bit installers carry a download tag");
  }
  // The optional header follows the 4-byte signature and the 20-byte COFF header.
  const std::uint64_t optional = pe + 24;
  // 0x10B marks PE32 and 0x20B marks PE32+.
  const std::uint64_t magic = le16(image, optional);
  if (magic == 0x20B) {
    throw TagError("a 64-bit (PE32+) executable: only 32-bit installers carry a download tag");
  }
  // Room for the data directories up to the certificate table (entry 4).
  if (magic != 0x10B || le16(image, pe + 20) < 136 || optional + 136 > size ||
      le32(image, optional + 92) < 5) {
    // Reached when the magic is not PE32, SizeOfOptionalHeader (pe + 20) is below 136, or the file
    // is shorter than the optional header's first 136 bytes. It is also reached when
    // NumberOfRvaAndSizes (optional + 92) is below 5, so that directory 4 at optional + 128 is
    // absent.
    throw TagError("not a 32-bit (PE32) executable with a certificate directory");
  }
  return optional;
}

// The table's one entry: its DER data and what follows it.
void readEntry(const std::string& image, CertificateTable& table) {
  // readCertificateTable has already made offset + size equal the image's size.
  const std::size_t at = table.offset;
  if (table.size < 12 || le16(image, at + 4) != kRevision2 ||
      le16(image, at + 6) != kPkcsSignedData) {
    throw TagError("the certificate table holds no Authenticode signature entry");
  }
  // dwLength counts the 8-byte header plus the data, and it must round up to exactly the table
  // size, so a second entry cannot fit. For example, a length of 1021 rounds to a table of 1024.
  const std::uint64_t entryLength = le32(image, at);
  if (entryLength < 12 || roundUp8(entryLength) != table.size) {
    throw TagError("the certificate table does not hold exactly one entry");
  }
  // Keeps the form the image used, so that withCertificateEntry writes the length back the same
  // way; a length that is already a multiple of 8 counts as padded.
  table.lengthCountsPadding = entryLength == table.size;
  // 0x30 0x82 is a DER SEQUENCE whose content length takes the next two bytes, big-endian.
  if (static_cast<unsigned char>(image[at + 8]) != 0x30 ||
      static_cast<unsigned char>(image[at + 9]) != 0x82) {
    throw TagError("the signature does not start with a DER SEQUENCE of two length bytes");
  }
  // Tag and length bytes plus the stated length: 0x30 0x82 0x05 0xA0 gives 4 + 1440 = 1444.
  const std::size_t derSize = 4 + (static_cast<unsigned char>(image[at + 10]) << 8 |
                                   static_cast<unsigned char>(image[at + 11]));
  if (8 + derSize > entryLength) {
    throw TagError("the signature's DER data runs past its certificate entry");
  }
  // The tail runs to the end of the file, which is the table's end, so it includes the padding.
  table.signature = image.substr(at + 8, derSize);
  table.tail = image.substr(at + 8 + derSize);
}

} // namespace

CertificateTable readCertificateTable(const std::string& image) {
  const std::uint64_t optional = optionalHeader(image);
  CertificateTable table;
  // CheckSum lies at optional-header offset 64, and directory 4 lies at offset 128 as a 4-byte
  // offset followed by a 4-byte size.
  table.checksumField = static_cast<std::size_t>(optional + 64);
  table.directorySizeField = static_cast<std::size_t>(optional + 128 + 4);
  // For this directory the first field is a file offset, not an RVA.
  const std::uint64_t offset = le32(image, optional + 128);
  const std::uint64_t size = le32(image, optional + 132);
  if (offset == 0 && size == 0) {
    throw TagError("not signed: the executable has no certificate table");
  }
  // The table must be the file's last part and must lie past the headers read above.
  if (offset + size != image.size() || offset < optional + 136) {
    throw TagError("the certificate table is not the last part of the file");
  }
  table.offset = static_cast<std::size_t>(offset);
  table.size = static_cast<std::size_t>(size);
  readEntry(image, table);
  return table;
}

std::string withCertificateEntry(const std::string& image, const CertificateTable& table,
                                 const std::string& signature, const std::string& tail) {
  // The 8-byte entry header precedes the data: a 1444-byte signature with an empty tail gives
  // 1452, which pads to 1456.
  const std::size_t entryLength = 8 + signature.size() + tail.size();
  const std::size_t tableSize = roundUp8(entryLength);
  // Keeps the old header's revision and type bytes; its length field is overwritten below.
  std::string out = image.substr(0, table.offset + 8);
  out += signature;
  out += tail;
  // Zero-pads to the new table size, so the table is still the file's last part.
  out.resize(table.offset + tableSize, '\0');
  putLe32(out, table.offset,
          static_cast<std::uint32_t>(table.lengthCountsPadding ? tableSize : entryLength));
  putLe32(out, table.directorySizeField, static_cast<std::uint32_t>(tableSize));
  // A zero checksum stays zero; otherwise peChecksum recomputes it over the new bytes, given the
  // field's own offset.
  if (le32(out, table.checksumField) != 0) {
    putLe32(out, table.checksumField, peChecksum(out, table.checksumField));
  }
  return out;
}

} // namespace qmtag
