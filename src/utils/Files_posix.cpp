// Stands in for the Windows file calls with stat, mkdir and unlink on UTF-8 paths.
#include "utils/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "utils/FilesAt_posix.h"
#include "utils/Handles_posix.h"
#include "utils/TextConversion.h"

namespace {

// The UTF-8 form of a wide path; false when it holds no valid text.
bool narrowPath(const std::wstring& path, std::string& out) {
  try {
    out = toUtf8(path);
    return true;
  } catch (const std::range_error&) {
    return false;
  }
}

// The UTF-16 form of a file name; empty when its bytes are no valid UTF-8.
std::wstring widePath(const std::string& path) {
  try {
    return toUtf16(path);
  } catch (const std::range_error&) {
    return {};
  }
}

int directoryState(const std::string& path) {
  struct stat attributes = {};
  if (::stat(path.c_str(), &attributes) == 0) {
    return S_ISDIR(attributes.st_mode) ? 1 : 0;
  }
  const int error = errno;
  return error == ENOENT || error == ENOTDIR ? 0 : -1;
}

// The folder part of a path without trailing separators ("." for a bare name, "/" at the top).
std::string directoryPart(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string(".")
         : cut == 0               ? std::string("/")
                                  : path.substr(0, cut);
}

// The last component of a path without trailing separators.
std::string namePart(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// mkdir -p: creates each missing component from the top down.
bool makeFolders(const std::string& path) {
  for (std::size_t cut = path.find('/', 1);; cut = path.find('/', cut + 1)) {
    const std::string prefix = path.substr(0, cut);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) {
      return false;
    }
    if (cut == std::string::npos) {
      break;
    }
  }
  return directoryState(path) == 1;
}

// How deep removeDirectoryTree goes into nested folders.
constexpr int kMaxRemovalDepth = 64;

bool removeEntries(int folder, int depth);

} // namespace

bool removeEntryAt(int folder, const char* name, int depth) {
  if (::unlinkat(folder, name, 0) == 0) {
    return true;
  }
  if (errno != EISDIR && errno != EPERM) {
    return errno == ENOENT;
  }
  const UniqueFd child(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!child || !removeEntries(child.get(), depth + 1)) {
    return false;
  }
  return ::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

namespace {

// Removes everything in the open folder `folder`; false when something stays.
bool removeEntries(int folder, int depth) {
  if (depth > kMaxRemovalDepth) {
    return false;
  }
  // The listing takes a descriptor of its own, which it closes.
  const UniqueDirectory listing(
      ::fdopendir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  if (!listing) {
    return false;
  }
  bool removed = true;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      removed = removeEntryAt(folder, name.c_str(), depth) && removed;
    }
  }
  return removed;
}

} // namespace

NewDirectory createNewDirectory(const std::wstring& path) {
  std::string narrow;
  if (!narrowPath(path, narrow)) {
    return NewDirectory::Failed;
  }
  if (::mkdir(narrow.c_str(), 0700) == 0) {
    return NewDirectory::Created;
  }
  return errno == EEXIST ? NewDirectory::Exists : NewDirectory::Failed;
}

bool removeDirectoryTree(const std::wstring& path) {
  std::string narrow;
  if (!narrowPath(path, narrow) || narrow.empty()) {
    return false;
  }
  const std::size_t cut = narrow.find_last_not_of('/');
  if (cut == std::string::npos) {
    return false; // the root folder is never removed
  }
  narrow.erase(cut + 1);
  const UniqueFd parent(::open(directoryPart(narrow).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return parent && removeEntryAt(parent.get(), namePart(narrow).c_str(), 0);
}

bool forEachDirectoryEntry(const std::wstring& path, DirectoryVisitor visit, void* context) {
  std::string narrow;
  if (!narrowPath(path, narrow)) {
    return false;
  }
  const UniqueDirectory listing(::opendir(narrow.c_str()));
  if (!listing) {
    return false;
  }
  DirectoryEntry visited;
  errno = 0;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string name = entry->d_name;
    // The entry itself: a link is not followed.
    struct stat facts = {};
    if (name == "." || name == ".." ||
        ::fstatat(::dirfd(listing.get()), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
        (visited.name = widePath(name)).empty()) {
      continue;
    }
    visited.directory = S_ISDIR(facts.st_mode);
    visited.link = S_ISLNK(facts.st_mode);
    visited.lastWrite100ns =
        facts.st_mtim.tv_sec * std::int64_t{10000000} + facts.st_mtim.tv_nsec / 100;
    visit(visited, context);
    errno = 0;
  }
  return errno == 0;
}

int isDirectory(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) ? directoryState(narrow) : 0;
}

bool createDirectories(const std::string& path) {
  if (path.empty()) {
    return false;
  }
  if (directoryState(path) != 0) {
    return true;
  }
  return makeFolders(path);
}

bool fileExists(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) && ::access(narrow.c_str(), F_OK) == 0;
}

bool deleteFile(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) && ::unlink(narrow.c_str()) == 0;
}

std::FILE* openFileForWriting(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) ? std::fopen(narrow.c_str(), "wbe") : nullptr;
}

std::FILE* openFileForAppending(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) ? std::fopen(narrow.c_str(), "abe") : nullptr;
}

std::int64_t fileSize(const std::wstring& path) {
  std::string narrow;
  struct stat status {};
  if (!narrowPath(path, narrow) || ::stat(narrow.c_str(), &status) != 0 ||
      !S_ISREG(status.st_mode)) {
    return -1;
  }
  return static_cast<std::int64_t>(status.st_size);
}

bool removeEmptyDirectory(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) && ::rmdir(narrow.c_str()) == 0;
}

bool copyDescriptorBytes(int from, int to) {
  if (::lseek(from, 0, SEEK_SET) != 0) {
    return false;
  }
  char block[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(from, block, sizeof block);
    if (got == 0) {
      return true;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    for (ssize_t put = 0; put < got;) {
      const ssize_t wrote = ::write(to, block + put, static_cast<std::size_t>(got - put));
      if (wrote < 0 && errno != EINTR) {
        return false;
      }
      put += wrote > 0 ? wrote : 0;
    }
  }
}

namespace {

// Moves the file `from` to `to` on another file system, as Windows' move does across volumes: a
// copy beside `to` (never through a link at either name), renamed over `to` once complete, then
// `from` removed. False, with `from` untouched and no copy left, when a step fails.
bool moveAcrossFileSystems(const std::string& from, const std::string& to) {
  const UniqueFd source(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat facts = {};
  if (!source || ::fstat(source.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
    return false;
  }
  const std::string copy = to + ".moving";
  ::unlink(copy.c_str());
  UniqueFd target(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         facts.st_mode & 0777));
  const bool copied =
      target && copyDescriptorBytes(source.get(), target.get()) && ::fsync(target.get()) == 0;
  const bool closed = target && closeWrittenDescriptor(target);
  if (!copied || !closed || ::rename(copy.c_str(), to.c_str()) != 0) {
    ::unlink(copy.c_str());
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

} // namespace

bool replaceFile(const std::wstring& from, const std::wstring& to) {
  std::string narrowFrom;
  std::string narrowTo;
  if (!narrowPath(from, narrowFrom) || !narrowPath(to, narrowTo)) {
    return false;
  }
  if (::rename(narrowFrom.c_str(), narrowTo.c_str()) == 0) {
    return true;
  }
  return errno == EXDEV && moveAcrossFileSystems(narrowFrom, narrowTo);
}

std::FILE* openTextFileForWriting(const std::wstring& path) { return openFileForWriting(path); }

std::FILE* openFileForReading(const std::wstring& path) {
  std::string narrow;
  return narrowPath(path, narrow) ? std::fopen(narrow.c_str(), "rbe") : nullptr;
}
