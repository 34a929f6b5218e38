/*
 * Builds the byte forms of a download tag and reads a stated length back. tagBytes gives the
 * marker, a two-byte big-endian length and the text. roomBytes gives a fixed-size room of that
 * length, the text and zero padding.
 */
#include "qmtag/TagFormat.h"

#include <algorithm>

#include "qmtag/TagError.h"

namespace qmtag {

const std::string kTagMarker = "Gact2.0Omaha";

namespace {

std::string lengthBytes(std::size_t length) {
  // High byte first, and bits above 16 are dropped: a length of 300 gives the bytes 0x01 and 0x2C.
  return {static_cast<char>(length >> 8 & 0xFF), static_cast<char>(length & 0xFF)};
}

} // namespace

std::string tagBytes(const std::string& text) {
  return kTagMarker + lengthBytes(text.size()) + text;
}

std::string roomBytes(const std::string& text, std::size_t roomSize) {
  // Two bytes of the room hold N, so a room of 10 holds up to 8 bytes of text. A room below 2
  // bytes gives capacity 0, which refuses every text.
  const std::size_t capacity = roomSize < 2 ? 0 : std::min(roomSize - 2, kMaxTagTextSize);
  if (text.empty() || text.size() > capacity) {
    throw TagError("the tag text has " + std::to_string(text.size()) +
                   " bytes; its room holds 1 to " + std::to_string(capacity));
  }
  std::string room = lengthBytes(text.size()) + text;
  room.resize(roomSize, '\0');
  return room;
}

std::size_t statedLength(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

} // namespace qmtag
