// The installer's own folder with descriptors: every folder of the chain and every entry is
// opened relative to the held folder above it with O_NOFOLLOW, and checked with fstat.
#include "utils/OwnFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <stdexcept>

#include "utils/FilesAt_posix.h"
#include "utils/Handles_posix.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

struct OwnFolder::Handles {
  // The base first, then each folder of the chain; the last is the held folder.
  std::vector<UniqueFd> folders;
  // The UTF-8 names of the chain below the base, in the same order as folders[1..].
  std::vector<std::string> names;
  int held() const { return folders.back().get(); }
};

void OwnFolder::HandlesDeleter::operator()(Handles* handles) const noexcept { delete handles; }

namespace {

// The UTF-8 form of a name; false when it holds no valid text or is no single entry's name.
bool entryName(const std::wstring& name, std::string& out) {
  try {
    out = toUtf8(name);
  } catch (const std::range_error&) {
    return false;
  }
  return !out.empty() && out != "." && out != ".." && out.find('/') == std::string::npos;
}

// Whether the open entry `facts` describes is a regular file of this user's with one name.
bool isOwnRegularFile(const struct stat& facts) {
  return S_ISREG(facts.st_mode) && facts.st_nlink == 1 && facts.st_uid == ::geteuid();
}

// Opens the folder `name` inside `parent`, made first when missing (`mode`), never through a link;
// a link there is removed first when `removeLink`. Empty with `why` set when it is no folder of the
// user's own or cannot be had.
UniqueFd openChainFolder(int parent, const std::string& name, mode_t mode, bool removeLink,
                         std::string& why) {
  struct stat facts = {};
  if (removeLink && ::fstatat(parent, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISLNK(facts.st_mode)) {
    ::unlinkat(parent, name.c_str(), 0);
  }
  if (::mkdirat(parent, name.c_str(), mode) != 0 && errno != EEXIST) {
    why = "cannot be made (errno " + std::to_string(errno) + ")";
    return UniqueFd();
  }
  UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const int error = errno;
  if (!folder) {
    why = error == ELOOP || error == ENOTDIR
              ? "is a link or no folder"
              : "cannot be opened (errno " + std::to_string(error) + ")";
  } else if (::fstat(folder.get(), &facts) != 0 || !S_ISDIR(facts.st_mode) ||
             facts.st_uid != ::geteuid()) {
    why = "is no folder of the user's own";
    folder.reset();
  }
  return folder;
}

// Opens the entry `name` of `folder` with `flags` (never following a link, never waiting on a FIFO)
// and keeps it only when it is a regular file of the user's with one name.
UniqueFd openOwnFile(int folder, const std::string& name, int flags, std::string& why) {
  UniqueFd file(
      ::openat(folder, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
  const int error = errno;
  struct stat facts = {};
  if (!file) {
    why = error == ELOOP ? "it is a link"
                         : "it cannot be opened (errno " + std::to_string(error) + ")";
    return file;
  }
  if (::fstat(file.get(), &facts) != 0 || !isOwnRegularFile(facts)) {
    why = "it is no regular file of the user's own with one name";
    file.reset();
    return file;
  }
  // Reads and writes of a regular file block as usual.
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

// The UTF-8 form of a path; false when it holds no valid text.
bool toUtf8Path(const std::wstring& path, std::string& out) {
  try {
    out = toUtf8(path);
    return !out.empty();
  } catch (const std::range_error&) {
    return false;
  }
}

// The move of the checked file `source` (the entry `name` of `folder`) to `target` on another file
// system: a new file for the user alone, filled from the descriptor, then the entry removed.
bool copyOut(int folder, const std::string& name, int source, const std::string& target) {
  ::unlink(target.c_str());
  UniqueFd copy(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  const bool copied = copy && copyDescriptorBytes(source, copy.get()) && ::fsync(copy.get()) == 0;
  if (!closeWrittenDescriptor(copy) || !copied) {
    ::unlink(target.c_str());
    return false;
  }
  ::unlinkat(folder, name.c_str(), 0);
  return true;
}

} // namespace

bool OwnFolder::open(const std::wstring& base, const std::vector<std::wstring>& names,
                     std::string& why, std::size_t ownFrom) {
  releaseRemovingEmpty();
  std::string narrowBase;
  try {
    narrowBase = toUtf8(base);
  } catch (const std::range_error&) {
    why = "the base folder's path is no valid text";
    return false;
  }
  std::unique_ptr<Handles, HandlesDeleter> opened(new (std::nothrow) Handles);
  if (!opened || narrowBase.empty()) {
    why = "there is no base folder";
    return false;
  }
  opened->folders.emplace_back(::open(narrowBase.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened->folders.back()) {
    why = "the base folder cannot be opened (errno " + std::to_string(errno) + ")";
    return false;
  }
  std::wstring path = base;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name;
    std::string problem = "is no valid name";
    const bool last = i + 1 == names.size();
    UniqueFd folder;
    if (entryName(names[i], name)) {
      folder = openChainFolder(opened->held(), name, last ? 0700 : 0777, i >= ownFrom, problem);
    }
    path = joinPath(path, names[i]);
    if (!folder) {
      why = toUtf8Lenient(L"the folder " + path) + " " + problem;
      return false;
    }
    opened->folders.push_back(std::move(folder));
    opened->names.push_back(name);
  }
  handles_ = std::move(opened);
  path_ = path;
  return true;
}

OwnFolder::Kind OwnFolder::inspect(const std::wstring& name, std::uint64_t& size) const {
  size = 0;
  std::string narrow;
  struct stat facts = {};
  if (!handles_ || !entryName(name, narrow)) {
    return Kind::Other;
  }
  if (::fstatat(handles_->held(), narrow.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Kind::Missing : Kind::Other;
  }
  if (!isOwnRegularFile(facts)) {
    return Kind::Other;
  }
  size = static_cast<std::uint64_t>(facts.st_size);
  return Kind::File;
}

bool OwnFolder::read(const std::wstring& name, std::string& bytes, std::size_t maxBytes) const {
  bytes.clear();
  std::string narrow;
  std::string why;
  if (!handles_ || !entryName(name, narrow)) {
    return false;
  }
  const UniqueFd file = openOwnFile(handles_->held(), narrow, O_RDONLY, why);
  char block[4096];
  while (file && bytes.size() < maxBytes) {
    const ssize_t got = ::read(file.get(), block, std::min(sizeof block, maxBytes - bytes.size()));
    if (got == 0) {
      return true;
    }
    if (got < 0 && errno != EINTR) {
      break;
    }
    bytes.append(block, got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  if (file && bytes.size() >= maxBytes) {
    return true;
  }
  bytes.clear();
  return false;
}

std::FILE* OwnFolder::openForWriting(const std::wstring& name, bool append,
                                     std::string* why) const {
  std::string narrow;
  std::string problem = "the name is not valid";
  UniqueFd file;
  if (handles_ && entryName(name, narrow)) {
    file = openOwnFile(handles_->held(), narrow, O_WRONLY | O_CREAT | (append ? O_APPEND : 0),
                       problem);
  }
  if (file && !append && ::ftruncate(file.get(), 0) != 0) {
    problem = "it cannot be emptied (errno " + std::to_string(errno) + ")";
    file.reset();
  }
  std::FILE* stream = file ? ::fdopen(file.get(), append ? "ab" : "wb") : nullptr;
  if (stream) {
    file.release(); // the stream owns the descriptor now
  } else if (why) {
    *why = file ? "it cannot be opened as a stream" : problem;
  }
  return stream;
}

bool OwnFolder::remove(const std::wstring& name) const {
  std::string narrow;
  return handles_ && entryName(name, narrow) && removeEntryAt(handles_->held(), narrow.c_str());
}

bool OwnFolder::rename(const std::wstring& from, const std::wstring& to) const {
  std::string narrowFrom;
  std::string narrowTo;
  return handles_ && entryName(from, narrowFrom) && entryName(to, narrowTo) &&
         ::renameat(handles_->held(), narrowFrom.c_str(), handles_->held(), narrowTo.c_str()) == 0;
}

bool OwnFolder::moveOut(const std::wstring& name, const std::wstring& target) const {
  std::string narrow;
  std::string narrowTarget;
  std::string why;
  if (!handles_ || !entryName(name, narrow) || !toUtf8Path(target, narrowTarget)) {
    return false;
  }
  const UniqueFd source = openOwnFile(handles_->held(), narrow, O_RDONLY, why);
  struct stat checked = {};
  if (!source || ::fstat(source.get(), &checked) != 0) {
    return false;
  }
  if (::renameat(handles_->held(), narrow.c_str(), AT_FDCWD, narrowTarget.c_str()) != 0) {
    return errno == EXDEV && copyOut(handles_->held(), narrow, source.get(), narrowTarget);
  }
  // The entry renamed must be the file checked: a link swapped in meanwhile is taken back out.
  const UniqueFd moved(
      ::open(narrowTarget.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat facts = {};
  if (!moved || ::fstat(moved.get(), &facts) != 0 || facts.st_dev != checked.st_dev ||
      facts.st_ino != checked.st_ino) {
    ::unlink(narrowTarget.c_str());
    return false;
  }
  return ::fchmod(moved.get(), 0600) == 0;
}

std::vector<std::wstring> OwnFolder::names() const {
  std::vector<std::wstring> result;
  if (!handles_) {
    return result;
  }
  // The listing takes a descriptor of its own, which it closes.
  const UniqueDirectory listing(
      ::fdopendir(::openat(handles_->held(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
  while (listing) {
    const dirent* entry = ::readdir(listing.get());
    if (entry == nullptr) {
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    // A name that is no valid UTF-8 is nothing this program made, and could not be named back.
    try {
      result.push_back(toUtf16(name));
    } catch (const std::range_error&) {
    }
  }
  return result;
}

void OwnFolder::releaseRemovingEmpty() {
  if (handles_) {
    // Innermost first: each folder goes while it is empty, which ends the climb when one is not.
    for (std::size_t i = handles_->names.size(); i > 0; --i) {
      handles_->folders.pop_back();
      if (::unlinkat(handles_->held(), handles_->names[i - 1].c_str(), AT_REMOVEDIR) != 0) {
        break;
      }
    }
  }
  release();
}

void OwnFolder::release() noexcept {
  handles_.reset();
  path_.clear();
}
