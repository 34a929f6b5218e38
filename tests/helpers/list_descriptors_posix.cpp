// Writes the numbers of the descriptors it holds open, one a line, to the file named by its first
// argument: what a started program received from its parent (the listing's own descriptor left
// out). Exit code 0, or 2 when it cannot list or write.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) {
    return 2;
  }
  const std::string own = std::to_string(::dirfd(folder));
  std::string listing;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != ".." && name != own) {
      listing += name + "\n";
    }
  }
  ::closedir(folder);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << listing;
  return out ? 0 : 2;
}
