#include "update/PinnedVersionKeys.h"

#include <cstddef>

// The generated source's keys: kPinnedVersionKeyCount keys of 32 bytes each, one after another.
extern const unsigned char kPinnedVersionKeys[];
extern const std::size_t kPinnedVersionKeyCount;

std::vector<VersionPublicKey> pinnedVersionKeys() {
  std::vector<VersionPublicKey> keys(kPinnedVersionKeyCount);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (std::size_t b = 0; b < 32; ++b) {
      keys[i][b] = kPinnedVersionKeys[i * 32 + b];
    }
  }
  return keys;
}
