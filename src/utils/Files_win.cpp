#include "utils/Files.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "utils/Handles_win.h"
#include "utils/PrivateSecurity_win.h"
#include "utils/TextConversion.h"

int isDirectory(const std::wstring& path) {
  struct _stat attributes = {};
  if (::_wstat(path.c_str(), &attributes) == 0) {
    return (attributes.st_mode & _S_IFDIR) != 0 ? 1 : 0;
  }
  const int error = errno;
  return error == ENOENT || error == ENOTDIR ? 0 : -1;
}

bool createDirectories(const std::string& path) {
  std::wstring widePath;
  try {
    widePath = toUtf16(path);
  } catch (const std::range_error&) {
    return false;
  }
  if (isDirectory(widePath) != 0) {
    return true;
  }
  // SHCreateDirectoryExW finds the parents to create at backslashes only; a path with forward
  // slashes in it (the log's folder is one) would never be created.
  std::replace(widePath.begin(), widePath.end(), L'/', L'\\');
  return ::SHCreateDirectoryExW(nullptr, widePath.c_str(), nullptr) == ERROR_SUCCESS;
}

bool fileExists(const std::wstring& path) { return ::PathFileExistsW(path.c_str()) != FALSE; }

bool deleteFile(const std::wstring& path) { return ::DeleteFileW(path.c_str()) != FALSE; }

namespace {

// How deep removeDirectoryTree goes into nested folders.
constexpr int kMaxRemovalDepth = 64;

bool removeEntry(const std::wstring& path, int depth);

// Removes everything in the real folder `folder`; false when something stays.
bool removeEntries(const std::wstring& folder, int depth) {
  if (depth > kMaxRemovalDepth) {
    return false;
  }
  WIN32_FIND_DATAW found = {};
  const UniqueFindHandle listing(::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic,
                                                    &found, FindExSearchNameMatch, nullptr, 0));
  if (!listing) {
    return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  bool removed = true;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      removed = removeEntry(folder + L"\\" + name, depth + 1) && removed;
    }
  } while (::FindNextFileW(listing.get(), &found));
  return removed;
}

// Removes one entry. A junction or a link (a reparse point) is removed itself: RemoveDirectoryW
// and DeleteFileW delete the link, never what it points at; only a real folder is emptied first.
bool removeEntry(const std::wstring& path, int depth) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return (folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) != FALSE;
  }
  // A read-only file or folder (a setup may leave one) cannot be deleted until it is writable.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!folder) {
    return ::DeleteFileW(path.c_str()) != FALSE;
  }
  return removeEntries(path, depth) && ::RemoveDirectoryW(path.c_str()) != FALSE;
}

} // namespace

NewDirectory createNewDirectory(const std::wstring& path) {
  PrivateSecurity security;
  if (!security.valid()) {
    return NewDirectory::Failed;
  }
  if (::CreateDirectoryW(path.c_str(), security.attributes())) {
    return NewDirectory::Created;
  }
  const DWORD error = ::GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? NewDirectory::Exists
                                                                     : NewDirectory::Failed;
}

bool removeDirectoryTree(const std::wstring& path) {
  std::wstring trimmed = path;
  while (trimmed.size() > 3 && (trimmed.back() == L'\\' || trimmed.back() == L'/')) {
    trimmed.pop_back();
  }
  // A drive's root ("C:", three characters or fewer) is never removed.
  return trimmed.size() > 3 && removeEntry(trimmed, 0);
}

std::FILE* openFileForWriting(const std::wstring& path) {
  // The wide form: the narrow one would read a UTF-8 path in the ANSI code page.
  return ::_wfopen(path.c_str(), L"wbN");
}

std::FILE* openTextFileForWriting(const std::wstring& path) {
  return ::_wfopen(path.c_str(), L"wtN");
}

std::FILE* openFileForReading(const std::wstring& path) { return ::_wfopen(path.c_str(), L"rbN"); }
