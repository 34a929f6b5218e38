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
// 100-nanosecond units from 1601-01-01, where a FILETIME counts from, to 1970-01-01.
constexpr std::int64_t kFileTimeOf1970 = 116444736000000000;

// Calls `visit` with each entry of the open folder `folder`, listed through its handle from the
// start; false when the listing fails.
bool visitOpenFolder(HANDLE folder, DirectoryVisitor visit, void* context) {
  alignas(LONGLONG) BYTE records[1024]; // at least one record of the longest name
  DirectoryEntry entry;
  while (::GetFileInformationByHandleEx(folder, FileIdBothDirectoryInfo, records, sizeof records)) {
    for (const BYTE* next = records;;) {
      const auto& record = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(next);
      const DWORD length = record.FileNameLength / sizeof(wchar_t);
      const wchar_t* const name = record.FileName;
      if (name[0] != L'.' || length > 2 || (length == 2 && name[1] != L'.')) {
        const DWORD attributes = record.FileAttributes;
        entry.name.assign(name, length);
        entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.directory = !entry.link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.lastWrite100ns = record.LastWriteTime.QuadPart - kFileTimeOf1970;
        visit(entry, context);
      }
      if (record.NextEntryOffset == 0) {
        break;
      }
      next += record.NextEntryOffset;
    }
  }
  return ::GetLastError() == ERROR_NO_MORE_FILES;
}

bool removeEntry(const std::wstring& path, bool listedAsLink, int depth);

// Removes everything in the open real folder `folder` at `path`; false when something stays.
bool removeEntries(HANDLE folder, const std::wstring& path, int depth) {
  if (depth > kMaxRemovalDepth) {
    return false;
  }
  bool removed = true;
  auto removeOne = [&](const DirectoryEntry& entry) {
    removed = removeEntry(path + L'\\' + entry.name, entry.link, depth + 1) && removed;
  };
  const bool listed = visitOpenFolder(
      folder,
      [](const DirectoryEntry& entry, void* context) {
        (*static_cast<decltype(removeOne)*>(context))(entry);
      },
      &removeOne);
  return listed && removed;
}

// Makes the open entry with `attributes` writable, so that it can be deleted; false on failure.
bool clearReadOnly(HANDLE entry, DWORD attributes) {
  FILE_BASIC_INFO basic = {}; // times of zero are left as they are
  // FILE_ATTRIBUTE_NORMAL keeps the value from zero, which would leave the attributes unchanged.
  basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
  return ::SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic) != FALSE;
}

// Removes the entry at `path` through one handle. The handle is the entry itself, a link or
// junction included (FILE_FLAG_OPEN_REPARSE_POINT), and shares no deletion: nobody renames or
// replaces the entry, or a folder above it, while it is emptied, so its path keeps naming it.
// `listedAsLink`: its listing (or its path's attributes) showed a reparse point.
bool removeEntry(const std::wstring& path, bool listedAsLink, int depth) {
  const UniqueFileHandle entry(::CreateFileW(
      path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  BY_HANDLE_FILE_INFORMATION facts = {};
  if (!::GetFileInformationByHandle(entry.get(), &facts)) {
    return false;
  }
  const DWORD attributes = facts.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  // Listed as a link but opened as something else: the handle followed it (Wine opens the
  // symbolic links of the host's file system so), and deleting through it would delete the target.
  if (listedAsLink && !link) {
    return false;
  }
  // A file's attributes belong to all its names: one with another name (which may lie outside)
  // is never made writable, and a read-only one stays.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (facts.nNumberOfLinks > 1 || !clearReadOnly(entry.get(), attributes))) {
    return false;
  }
  if (!link && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      !removeEntries(entry.get(), path, depth)) {
    return false;
  }
  // Deleted when the handle closes, which removeEntries has done for every entry inside.
  FILE_DISPOSITION_INFO disposition = {TRUE};
  return ::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition) != FALSE;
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
  if (trimmed.size() <= 3) {
    return false;
  }
  // The folder itself may be a link: its path's attributes say so where its handle would not.
  const DWORD attributes = ::GetFileAttributesW(trimmed.c_str());
  return removeEntry(
      trimmed,
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, 0);
}

bool forEachDirectoryEntry(const std::wstring& path, DirectoryVisitor visit, void* context) {
  const UniqueFileHandle folder(::CreateFileW(
      path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return folder && visitOpenFolder(folder.get(), visit, context);
}

std::FILE* openFileForWriting(const std::wstring& path) {
  // The wide form: the narrow one would read a UTF-8 path in the ANSI code page.
  return ::_wfopen(path.c_str(), L"wbN");
}

std::FILE* openFileForAppending(const std::wstring& path) {
  return ::_wfopen(path.c_str(), L"abN");
}

std::int64_t fileSize(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

bool removeEmptyDirectory(const std::wstring& path) {
  return ::RemoveDirectoryW(path.c_str()) != FALSE;
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
  return ::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED |
                           MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::FILE* openTextFileForWriting(const std::wstring& path) {
  return ::_wfopen(path.c_str(), L"wtN");
}

std::FILE* openFileForReading(const std::wstring& path) { return ::_wfopen(path.c_str(), L"rbN"); }
