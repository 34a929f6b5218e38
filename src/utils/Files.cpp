#include "utils/Files.h"

#include <algorithm>

#include "utils/FileHandles.h"

bool readWholeFile(const std::wstring& path, std::string& bytes, std::size_t maxBytes) {
  bytes.clear();
  const UniqueFile file(openFileForReading(path));
  if (!file) {
    return false;
  }
  char block[4096];
  std::size_t got = 0;
  while (bytes.size() < maxBytes &&
         (got = std::fread(block, 1, std::min(sizeof(block), maxBytes - bytes.size()),
                           file.get())) > 0) {
    bytes.append(block, got);
  }
  if (std::ferror(file.get()) != 0) {
    bytes.clear();
    return false;
  }
  return true;
}
