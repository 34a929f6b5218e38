#include "ui/MessageTexts.h"

#include <cstring>

std::string unpackTexts(const unsigned char* packed, std::size_t packedBytes,
                        std::size_t unpackedBytes) {
  std::string out;
  out.reserve(unpackedBytes);
  for (std::size_t at = 0; at < packedBytes && out.size() <= unpackedBytes;) {
    const unsigned token = packed[at];
    if (token < 0x80) {
      const std::size_t count = token + 1;
      if (packedBytes - at - 1 < count) {
        return std::string();
      }
      out.append(reinterpret_cast<const char*>(packed + at + 1), count);
      at += 1 + count;
      continue;
    }
    const std::size_t distance = at + 2 < packedBytes ? packed[at + 1] | packed[at + 2] << 8 : 0;
    if (distance == 0 || distance > out.size()) {
      return std::string();
    }
    // Byte by byte: a copy may overlap the bytes it makes.
    for (std::size_t count = token - 0x80 + 3; count > 0; --count) {
      out.push_back(out[out.size() - distance]);
    }
    at += 3;
  }
  return out.size() == unpackedBytes ? out : std::string();
}

std::size_t forEachText(const std::string& unpacked, TextVisitor visit, void* context) {
  const char* const end = unpacked.data() + unpacked.size();
  std::size_t languages = 0;
  // Every part ends with a zero byte; the stream's last byte must end a language.
  if (unpacked.empty() || unpacked.back() != '\0') {
    return 0;
  }
  for (const char* at = unpacked.data(); at < end; ++languages) {
    const char* const tag = at;
    at += std::strlen(at) + 1;
    while (at < end && *at != '\0') {
      const char* const key = at;
      at += std::strlen(at) + 1;
      if (at >= end) {
        return languages;
      }
      const char* const text = at;
      at += std::strlen(at) + 1;
      visit(tag, key, text, context);
    }
    ++at; // the language's end
  }
  return languages;
}
