// The installer's own folder with file handles: each folder of the chain is opened as itself
// (FILE_FLAG_OPEN_REPARSE_POINT) and held without sharing its deletion, so that nothing above an
// entry can be renamed or replaced while the object lives; each entry is opened as itself too and
// checked through its handle. Wine opens the links of the host's file system through to their
// targets whatever the flag says, but shows them as reparse points in their path's attributes, so
// those are looked at as well.
#include "utils/OwnFolder.h"

#include <windows.h>
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <new>
#include <vector>

#include "utils/Files.h"
#include "utils/Handles_win.h"
#include "utils/Paths.h"
#include "utils/PrivateSecurity_win.h"
#include "utils/TextConversion.h"

struct OwnFolder::Handles {
  // The base first, then each folder of the chain; the last is the held folder.
  std::vector<UniqueFileHandle> folders;
  // The paths of the chain's folders below the base, in the same order as folders[1..].
  std::vector<std::wstring> paths;
};

void OwnFolder::HandlesDeleter::operator()(Handles* handles) const noexcept { delete handles; }

namespace {

// Whether `name` is one entry's name: nothing that leaves the folder or names a stream.
bool isEntryName(const std::wstring& name) {
  return !name.empty() && name != L"." && name != L".." &&
         name.find_first_of(L"\\/:") == std::wstring::npos;
}

// Whether the attributes of the path `path` show a link, junction or other reparse point.
bool pathIsLink(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// What the handle of an entry tells of it; false when it cannot be queried.
bool describe(HANDLE entry, BY_HANDLE_FILE_INFORMATION& facts) {
  return ::GetFileInformationByHandle(entry, &facts) != FALSE;
}

// Whether `facts` describe a regular file with one name (no reparse point, no folder).
bool isPlainFile(const BY_HANDLE_FILE_INFORMATION& facts) {
  return (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ==
             0 &&
         facts.nNumberOfLinks == 1;
}

// Opens the entry at `path` as itself with `access`, `sharing` and `disposition`; kept only when
// it is a regular file with one name, else empty with `why` set.
UniqueFileHandle openPlainFile(const std::wstring& path, DWORD access, DWORD sharing,
                               DWORD disposition, std::string& why) {
  if (pathIsLink(path)) {
    why = "it is a link";
    return UniqueFileHandle();
  }
  UniqueFileHandle file(::CreateFileW(path.c_str(), access, sharing, nullptr, disposition,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr));
  const DWORD error = ::GetLastError();
  BY_HANDLE_FILE_INFORMATION facts = {};
  if (!file) {
    why = "it cannot be opened (error " + std::to_string(error) + ")";
  } else if (!describe(file.get(), facts) || !isPlainFile(facts)) {
    why = "it is no regular file with one name";
    file.reset();
  }
  return file;
}

// Opens (made first when missing, with `security` when given) the folder at `path` as itself,
// held without sharing its deletion; a link there is removed first when `removeLink`. Empty with
// `why` set when it is a link or no folder.
UniqueFileHandle openChainFolder(const std::wstring& path, SECURITY_ATTRIBUTES* security,
                                 bool removeLink, std::string& why) {
  if (removeLink && pathIsLink(path)) {
    removeDirectoryTree(path);
  }
  if (!::CreateDirectoryW(path.c_str(), security) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
    why = "cannot be made (error " + std::to_string(::GetLastError()) + ")";
    return UniqueFileHandle();
  }
  if (pathIsLink(path)) {
    why = "is a link";
    return UniqueFileHandle();
  }
  // No deletion asked for or shared: another holder of the same folder (the kept download's and
  // the events journal's chains share their upper folders) opens it alike, and nobody can rename
  // or delete it meanwhile.
  UniqueFileHandle folder(
      ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  const DWORD error = ::GetLastError();
  BY_HANDLE_FILE_INFORMATION facts = {};
  if (!folder) {
    why = "cannot be opened (error " + std::to_string(error) + ")";
  } else if (!describe(folder.get(), facts) ||
             (facts.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
             (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    why = "is a link or no folder";
    folder.reset();
  }
  return folder;
}

// Renames the open `file` to the full path `target`, replacing a file there; false with the
// system's error in `error` on failure.
bool renameOpenFile(HANDLE file, const std::wstring& target, DWORD& error) {
  // The name the file system takes: the NT form of the full path.
  const std::wstring name = L"\\??\\" + target;
  std::vector<BYTE> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* const rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  name.copy(rename->FileName, name.size());
  if (::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                   static_cast<DWORD>(buffer.size()))) {
    return true;
  }
  error = ::GetLastError();
  return false;
}

// Copies the open `source` to a new file at `target` (which takes the access its folder passes
// on); false, with no copy left, on failure.
bool copyOpenFile(HANDLE source, const std::wstring& target) {
  ::DeleteFileW(target.c_str());
  UniqueFileHandle copy(::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
  bool copied = copy && ::SetFilePointer(source, 0, nullptr, FILE_BEGIN) == 0;
  std::vector<char> block(64 * 1024);
  for (DWORD got = 1; copied && got > 0;) {
    DWORD wrote = 0;
    copied = ::ReadFile(source, block.data(), static_cast<DWORD>(block.size()), &got, nullptr) &&
             ::WriteFile(copy.get(), block.data(), got, &wrote, nullptr) && wrote == got;
  }
  copied = copied && ::FlushFileBuffers(copy.get());
  copy.reset();
  if (!copied) {
    ::DeleteFileW(target.c_str());
  }
  return copied;
}

// Deletes the open `file` (opened with DELETE access) when its handle closes.
bool deleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
}

} // namespace

bool OwnFolder::open(const std::wstring& base, const std::vector<std::wstring>& names,
                     std::string& why, std::size_t ownFrom) {
  releaseRemovingEmpty();
  std::unique_ptr<Handles, HandlesDeleter> opened(new (std::nothrow) Handles);
  if (!opened || base.empty()) {
    why = "there is no base folder";
    return false;
  }
  // The base is the system's: taken as it stands, and not locked.
  opened->folders.emplace_back(::CreateFileW(base.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                             nullptr));
  if (!opened->folders.back()) {
    why = "the base folder cannot be opened (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  PrivateSecurity security;
  std::wstring path = base;
  for (std::size_t i = 0; i < names.size(); ++i) {
    path = joinPath(path, names[i]);
    std::string problem = "is no valid name";
    UniqueFileHandle folder;
    if (isEntryName(names[i])) {
      const bool last = i + 1 == names.size();
      folder = openChainFolder(path, last ? security.attributes() : nullptr, i >= ownFrom, problem);
    }
    if (!folder) {
      why = toUtf8Lenient(L"the folder " + path) + " " + problem;
      return false;
    }
    opened->folders.push_back(std::move(folder));
    opened->paths.push_back(path);
  }
  handles_ = std::move(opened);
  path_ = path;
  return true;
}

OwnFolder::Kind OwnFolder::inspect(const std::wstring& name, std::uint64_t& size) const {
  size = 0;
  if (!handles_ || !isEntryName(name)) {
    return Kind::Other;
  }
  const std::wstring path = entryPath(name);
  if (::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Kind::Missing
                                                                          : Kind::Other;
  }
  std::string why;
  const UniqueFileHandle file =
      openPlainFile(path, FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, why);
  BY_HANDLE_FILE_INFORMATION facts = {};
  if (!file || !describe(file.get(), facts)) {
    return Kind::Other;
  }
  size = (static_cast<std::uint64_t>(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
  return Kind::File;
}

bool OwnFolder::read(const std::wstring& name, std::string& bytes, std::size_t maxBytes) const {
  bytes.clear();
  std::string why;
  const UniqueFileHandle file =
      handles_ && isEntryName(name)
          ? openPlainFile(entryPath(name), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, why)
          : UniqueFileHandle();
  char block[4096];
  DWORD got = 0;
  while (file && bytes.size() < maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof block, maxBytes - bytes.size()));
    if (!::ReadFile(file.get(), block, want, &got, nullptr)) {
      bytes.clear();
      return false;
    }
    if (got == 0) {
      break;
    }
    bytes.append(block, got);
  }
  return static_cast<bool>(file);
}

std::FILE* OwnFolder::openForWriting(const std::wstring& name, bool append,
                                     std::string* why) const {
  std::string problem = "the name is not valid";
  UniqueFileHandle file;
  if (handles_ && isEntryName(name)) {
    // Shared for reading only: nobody else writes, renames or deletes it while it is written.
    file = openPlainFile(entryPath(name), GENERIC_WRITE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ,
                         OPEN_ALWAYS, problem);
  }
  if (file && !append &&
      (::SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) != 0 || !::SetEndOfFile(file.get()))) {
    problem = "it cannot be emptied (error " + std::to_string(::GetLastError()) + ")";
    file.reset();
  }
  // The C runtime's descriptor owns the handle once made, the stream the descriptor.
  UniqueCrtDescriptor descriptor;
  if (file) {
    descriptor.reset(::_open_osfhandle(reinterpret_cast<intptr_t>(file.get()),
                                       _O_BINARY | _O_NOINHERIT | (append ? _O_APPEND : 0)));
    if (descriptor) {
      file.release();
    }
  }
  std::FILE* stream = descriptor ? ::_fdopen(descriptor.get(), append ? "ab" : "wb") : nullptr;
  if (stream) {
    descriptor.release();
  } else if (why) {
    *why = file || descriptor ? "it cannot be opened as a stream" : problem;
  }
  return stream;
}

bool OwnFolder::remove(const std::wstring& name) const {
  return handles_ && isEntryName(name) && removeDirectoryTree(entryPath(name));
}

bool OwnFolder::rename(const std::wstring& from, const std::wstring& to) const {
  return handles_ && isEntryName(from) && isEntryName(to) &&
         ::MoveFileExW(entryPath(from).c_str(), entryPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool OwnFolder::moveOut(const std::wstring& name, const std::wstring& target) const {
  std::string why;
  const UniqueFileHandle file =
      handles_ && isEntryName(name)
          ? openPlainFile(entryPath(name), DELETE | GENERIC_READ | WRITE_DAC, FILE_SHARE_READ,
                          OPEN_EXISTING, why)
          : UniqueFileHandle();
  if (!file) {
    return false;
  }
  DWORD error = 0;
  if (!renameOpenFile(file.get(), target, error)) {
    // Another volume: the copy takes the access of the folder it is made in.
    return error == ERROR_NOT_SAME_DEVICE && copyOpenFile(file.get(), target) &&
           deleteOnClose(file.get());
  }
  // The access the file had here goes with it: it gets the private folder's own. A file that
  // cannot have it is not left there.
  PrivateSecurity security;
  if (security.valid() &&
      ::SetSecurityInfo(file.get(), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, security.accessList(), nullptr) == ERROR_SUCCESS) {
    return true;
  }
  deleteOnClose(file.get());
  return false;
}

std::vector<std::wstring> OwnFolder::names() const {
  std::vector<std::wstring> result;
  auto collect = [&result](const DirectoryEntry& entry) { result.push_back(entry.name); };
  if (handles_) {
    forEachDirectoryEntry(path_, collect);
  }
  return result;
}

void OwnFolder::releaseRemovingEmpty() {
  if (handles_) {
    // Innermost first, each let go of and then removed while it is empty (the folders above it
    // still held, so its path still names it; a link put there meanwhile is removed itself): a
    // folder that is not empty, or that another holder holds, stays, which ends the climb.
    for (std::size_t i = handles_->paths.size(); i > 0; --i) {
      handles_->folders.pop_back();
      if (!::RemoveDirectoryW(handles_->paths[i - 1].c_str())) {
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
