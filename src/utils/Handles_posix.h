// Owners for the POSIX handle kinds the installer uses (see UniqueHandle.h).
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "utils/UniqueHandle.h"

// A view that mmap made: munmap needs its length as well as its address.
struct MappedView {
  void* address = nullptr;
  std::size_t length = 0; // bytes

  MappedView() = default;
  MappedView(void* at, std::size_t bytes) noexcept : address(at), length(bytes) {}
  // The owner's "no view" (UniqueHandle's invalid value 0): no address.
  explicit MappedView(std::intptr_t) noexcept {}

  friend bool operator==(const MappedView& a, const MappedView& b) noexcept {
    return a.address == b.address;
  }
  friend bool operator!=(const MappedView& a, const MappedView& b) noexcept { return !(a == b); }
};

namespace handles_detail {
inline void closeDescriptor(int fd) noexcept { ::close(fd); }
inline void unmapView(MappedView view) noexcept { ::munmap(view.address, view.length); }
inline void closeDirectory(DIR* directory) noexcept { ::closedir(directory); }
} // namespace handles_detail

// File descriptors, sockets included; -1 means none.
using UniqueFd = UniqueHandle<int, handles_detail::closeDescriptor, -1>;
// Closes the descriptor that `fd` owns (leaving it empty) and tells whether the close succeeded,
// which for a file written through it says that its bytes reached the file system. True when `fd`
// owns nothing.
inline bool closeWrittenDescriptor(UniqueFd& fd) noexcept {
  const int released = fd.release();
  return released < 0 || ::close(released) == 0;
}
// Views from mmap; the caller turns MAP_FAILED into an empty owner.
using UniqueMappedView = UniqueHandle<MappedView, handles_detail::unmapView, 0>;
// Folder listings from fdopendir, which owns the descriptor it was given.
using UniqueDirectory = UniqueHandle<DIR*, handles_detail::closeDirectory, 0>;
