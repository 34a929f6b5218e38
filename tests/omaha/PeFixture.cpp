/*
 * Builds small PE images as byte strings for the download-tag tests. Little-endian helpers write
 * header fields in place. unsignedImage lays out a fixed 0x400-byte image, and withTable appends a
 * one-entry certificate table and points the table offset and size fields at it. signedImage and
 * roomImage differ only in the DER data they hand to withTable; roomImage's DER data ends in a tag
 * room built by tagBytes. The put and get helpers index with operator[], which has no bounds
 * check, so `at` plus the field width must lie inside the string.
 */
#include "omaha/PeFixture.h"

namespace pe_fixture {

// Folds the four bytes from the highest address down: bytes 01 02 03 04 build 0x04, 0x0403,
// 0x040302, then 0x04030201. The unsigned char cast keeps bytes above 0x7F from sign-extending
// into the upper bits.
std::uint32_t getLe32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

void putLe16(std::string& bytes, std::size_t at, std::uint16_t value) {
  // Low byte first, so 0x0102 is stored as 02 01.
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void putLe32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // Two 16-bit halves, low half first, give the same layout as a single 32-bit little-endian
  // write.
  putLe16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
  putLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::string unsignedImage(std::uint16_t machine) {
  // Zero-filled, so every field not set below, the checksum included, reads as 0. The size 0x400
  // is also where withTable appends the table (kTableOffset).
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  putLe32(image, 60, kPeOffset);
  // The explicit length 4 keeps the two NUL bytes, which constructing from the C string alone
  // would drop.
  image.replace(kPeOffset, 4, std::string("PE\0\0", 4));
  // File header: machine, one section, a 224-byte optional header, an executable image.
  putLe16(image, kMachineField, machine);
  putLe16(image, kPeOffset + 6, 1);
  putLe16(image, kPeOffset + 20, 224);
  putLe16(image, kPeOffset + 22, 0x0102);
  // Optional header: entry point and sizes of a one-section image at 0x400000.
  const std::size_t optional = kMagicField;
  putLe16(image, optional, 0x10B);
  putLe32(image, optional + 16, 0x1000);
  putLe32(image, optional + 28, 0x400000);
  putLe32(image, optional + 32, 0x1000);
  putLe32(image, optional + 36, 0x200);
  putLe16(image, optional + 40, 6);
  putLe16(image, optional + 48, 6);
  putLe32(image, optional + 56, 0x2000);
  putLe32(image, optional + 60, 0x200);
  putLe16(image, optional + 68, 3);
  // With 16 directory entries and the declared optional header size of 224, directory 4's offset
  // and size land at kTableOffsetField and kTableSizeField.
  putLe32(image, optional + 92, 16);
  // The section ".text", raw data at 0x200 (a single "ret").
  const std::size_t section = optional + 224;
  image.replace(section, 5, ".text");
  putLe32(image, section + 8, 1);
  putLe32(image, section + 12, 0x1000);
  putLe32(image, section + 16, 0x200);
  putLe32(image, section + 20, 0x200);
  putLe32(image, section + 36, 0x60000020);
  // The image stays 0x400 bytes, so the section's 0x200 raw bytes end exactly at the image's end.
  image[0x200] = static_cast<char>(0xC3);
  return image;
}

namespace {

// `image` with a certificate table of one entry holding `der` and `afterDer`, zero-padded.
std::string withTable(const std::string& image, const std::string& der,
                      const std::string& afterDer) {
  // Leaves 8 bytes for the entry header. It is filled only after padding, because its length field
  // counts the padding.
  std::string entry(8, '\0');
  entry += der + afterDer;
  // Rounds up to a multiple of 8. For tagged("abc") the entry is 8 + 300 + 17 = 325 bytes, which
  // becomes 328.
  entry.resize((entry.size() + 7) / 8 * 8, '\0');
  putLe32(entry, 0, static_cast<std::uint32_t>(entry.size()));
  putLe16(entry, 4, 0x0200);
  putLe16(entry, 6, 0x0002);
  std::string out = image + entry;
  // The table starts where the input image ended, so the offset is image.size(), which is 0x400
  // for an unsignedImage.
  putLe32(out, kTableOffsetField, static_cast<std::uint32_t>(image.size()));
  putLe32(out, kTableSizeField, static_cast<std::uint32_t>(entry.size()));
  return out;
}

// DER data of `contents`: 0x30 0x82 and the two big-endian length bytes first.
std::string derSequence(const std::string& contents) {
  std::string der = "\x30\x82";
  // Only two length bytes are written, so `contents` must stay below 0x10000 bytes. signedImage
  // passes kDerSize - 4 = 296 bytes, giving 0x01 0x28 and 300 bytes in all.
  der += static_cast<char>(contents.size() >> 8);
  der += static_cast<char>(contents.size() & 0xFF);
  return der + contents;
}

} // namespace

std::string signedImage(const std::string& image, const std::string& afterDer) {
  // The 4-byte DER header plus kDerSize - 4 zeros make exactly kDerSize bytes, so afterDer always
  // starts at entry offset 8 + kDerSize.
  return withTable(image, derSequence(std::string(kDerSize - 4, '\0')), afterDer);
}

std::string roomImage(const std::string& image, const std::string& text, std::size_t roomSize,
                      std::uint16_t statedLength, const std::string& afterDer) {
  std::string room = tagBytes(statedLength, text);
  // Keeps the 12-byte marker followed by roomSize bytes, the two length bytes included. With "abc"
  // and roomSize 64, 17 bytes are followed by 59 zeros. A roomSize below 2 plus the text's size
  // cuts the text.
  room.resize(12 + roomSize, '\0');
  // The 0x11 filler keeps the room away from the DER header, so the room sits at the end of the
  // DER data.
  return withTable(image, derSequence(std::string(16, '\x11') + room), afterDer);
}

std::string tagBytes(std::uint16_t length, const std::string& text) {
  std::string tag = "Gact2.0Omaha";
  // The tag length is big-endian, unlike the PE fields: 256 is written as 0x01 0x00.
  tag += static_cast<char>(length >> 8);
  tag += static_cast<char>(length & 0xFF);
  return tag + text;
}

std::string tagBytes(const std::string& text) {
  // The cast keeps the low 16 bits, so the stated length matches only for texts below 65536 bytes.
  return tagBytes(static_cast<std::uint16_t>(text.size()), text);
}

} // namespace pe_fixture
