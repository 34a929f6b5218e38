// A library that stands in for a DLL planted beside a program: when it is loaded, it leaves
// "<its own file name>.loaded" beside itself and does nothing else.
#include <dlfcn.h>
#include <fcntl.h>

#include <string>

#include "utils/Handles_posix.h"

namespace {

__attribute__((constructor)) void markLoading() {
  Dl_info library = {};
  if (::dladdr(reinterpret_cast<void*>(&markLoading), &library) == 0 || !library.dli_fname) {
    return;
  }
  const std::string marker = std::string(library.dli_fname) + ".loaded";
  const UniqueFd file(::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
}

} // namespace
