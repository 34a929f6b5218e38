// Owners for the C runtime's files (see UniqueHandle.h).
#pragma once

#include <cstdio>

#include "utils/UniqueHandle.h"

namespace handles_detail {
inline void closeFile(std::FILE* file) noexcept { std::fclose(file); }
} // namespace handles_detail

using UniqueFile = UniqueHandle<std::FILE*, handles_detail::closeFile, 0>;

// Closes the stream that `file` owns (leaving it empty) and tells whether everything written
// reached the file: false when the bytes still in the stream's buffer could not be written (a
// full disk, say) or the close failed. True when `file` owns nothing.
inline bool closeWrittenFile(UniqueFile& file) noexcept {
  std::FILE* const stream = file.release();
  return stream == nullptr || std::fclose(stream) == 0;
}
