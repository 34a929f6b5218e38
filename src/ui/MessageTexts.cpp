#include "ui/MessageTexts.h"

#include <cstring>
#include <vector>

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
  // Every part ends with a zero byte; the stream's last byte must end a language.
  if (unpacked.empty() || unpacked.back() != '\0') {
    return 0;
  }
  // The keys, each once, up to the empty one.
  std::vector<const char*> keys;
  const char* at = unpacked.data();
  for (; at < end && *at != '\0'; at += std::strlen(at) + 1) {
    keys.push_back(at);
  }
  std::size_t languages = 0;
  for (++at; at < end; ++languages) {
    const char* const tag = at;
    at += std::strlen(at) + 1;
    for (; at < end && *at != '\0'; at += std::strlen(at) + 1) {
      const std::size_t key = static_cast<unsigned char>(*at++) - 1;
      if (key >= keys.size() || at >= end) {
        return languages;
      }
      visit(tag, keys[key], at, context);
    }
    ++at; // the language's end
  }
  return languages;
}
