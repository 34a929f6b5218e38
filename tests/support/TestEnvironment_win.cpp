#include "support/TestEnvironment.h"

#include <windows.h>
#include <winioctl.h>

#include <filesystem>
#include <vector>

#include "utils/Handles_win.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

void IsolatedTest::SetUp() {
  static unsigned counter = 0;
  const std::wstring base = tempDirectory() + L"qm-test-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(++counter);
  std::filesystem::create_directories(std::filesystem::path(base));
  folder_ = toUtf8(base);
  wchar_t temporary[32768] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"TMP", temporary, 32768);
  savedEnvironment_[0] = length > 0 && length < 32768 ? toUtf8(temporary) : std::string();
}

void IsolatedTest::TearDown() {
  ::SetEnvironmentVariableW(
      L"TMP", savedEnvironment_[0].empty() ? nullptr : toUtf16(savedEnvironment_[0]).c_str());
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::u8path(folder_), ignored);
}

void deleteRegistryTree(RegistryRoot root, const std::wstring& keyPath) {
  const HKEY rootKey = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  if (::RegOpenKeyExW(rootKey, keyPath.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &key) !=
      ERROR_SUCCESS) {
    return;
  }
  {
    const UniqueRegistryKey owned(key);
    ::RegDeleteTreeW(owned.get(), nullptr);
  }
  ::RegDeleteKeyExW(rootKey, keyPath.c_str(), KEY_WOW64_32KEY, 0);
}

void setTemporaryFolderVariable(const std::string& value) {
  ::SetEnvironmentVariableW(L"TMP", toUtf16(value).c_str());
}

bool makeHardLink(const std::wstring& link, const std::wstring& target) {
  return ::CreateHardLinkW(link.c_str(), target.c_str(), nullptr) != FALSE;
}

bool makeFileLink(const std::wstring& link, const std::wstring& target) {
  // Without the privilege, only where the system lets unprivileged users make links. Wine 8
  // answers success without making one: the name must show as a reparse point.
  const bool made = ::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != FALSE;
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (made && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return true;
  }
  ::DeleteFileW(link.c_str());
  return false;
}

bool makeFifo(const std::wstring&) { return false; }

bool makeFolderLink(const std::wstring& link, const std::wstring& target) {
  if (!::CreateDirectoryW(link.c_str(), nullptr)) {
    return false;
  }
  // The mount point's reparse data: its tag, the length of what follows, a reserved word; the
  // offsets and lengths (bytes) of the substitute and print names; both names, each with a zero.
  const std::wstring substitute = L"\\??\\" + target;
  const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = static_cast<WORD>(target.size() * sizeof(wchar_t));
  std::vector<WORD> data = {
      0,         0, 0, 0, 0, substituteBytes, static_cast<WORD>(substituteBytes + sizeof(wchar_t)),
      printBytes};
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  data[0] = static_cast<WORD>(tag & 0xFFFF);
  data[1] = static_cast<WORD>(tag >> 16);
  data.insert(data.end(), substitute.begin(), substitute.end());
  data.push_back(0);
  data.insert(data.end(), target.begin(), target.end());
  data.push_back(0);
  data[2] = static_cast<WORD>((data.size() - 4) * sizeof(WORD));
  bool made = false;
  {
    const UniqueFileHandle folder(
        ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    DWORD returned = 0;
    made = folder && ::DeviceIoControl(folder.get(), FSCTL_SET_REPARSE_POINT, data.data(),
                                       static_cast<DWORD>(data.size() * sizeof(WORD)), nullptr, 0,
                                       &returned, nullptr);
  }
  // Wine 8 answers success without making the link: the folder must show as a reparse point.
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  if (made && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return true;
  }
  ::RemoveDirectoryW(link.c_str());
  return false;
}

void setReadOnly(const std::wstring& path, bool readOnly) {
  ::SetFileAttributesW(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL);
}

bool isReadOnly(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool setLastWriteTime(const std::wstring& path, std::int64_t time100ns) {
  const UniqueFileHandle entry(::CreateFileW(
      path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  // FILETIME counts from 1601-01-01.
  const std::uint64_t since1601 = static_cast<std::uint64_t>(time100ns) + 116444736000000000ULL;
  FILETIME time = {static_cast<DWORD>(since1601), static_cast<DWORD>(since1601 >> 32)};
  return entry && ::SetFileTime(entry.get(), nullptr, nullptr, &time) != FALSE;
}
