// The bytes that carry a download tag, wherever qmtag puts them: the marker, the text's length N
// (16 bits, big-endian) and the N bytes of text, which the installer finds by searching its
// certificate table for the marker.
#pragma once

#include <cstddef>
#include <string>

namespace qmtag {

// The 12 ASCII bytes that begin every tag (no terminator).
extern const std::string kTagMarker;

// The most tag text the installer reads, in bytes.
constexpr std::size_t kMaxTagTextSize = 8205;

// The fixed room of a tag kept in a certificate: N's two bytes and up to kMaxTagTextSize bytes of
// text, then zero bytes to its end. Its size in bytes.
constexpr std::size_t kTagRoomSize = 2 + kMaxTagTextSize;

// The marker, N and `text` (N = its size in bytes, at most 65535; the caller checks).
std::string tagBytes(const std::string& text);

// The `roomSize` bytes of a room holding `text`: N, the text and zero bytes. Throws TagError
// when `text` is empty or does not fit (more than roomSize - 2 or kMaxTagTextSize bytes).
std::string roomBytes(const std::string& text, std::size_t roomSize);

// N as the two bytes at `at` in `bytes` give it (the caller checks that they are there).
std::size_t statedLength(const std::string& bytes, std::size_t at);

} // namespace qmtag
