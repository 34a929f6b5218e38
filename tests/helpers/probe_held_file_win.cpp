// Tries to take the installer's setup program from it while the installer holds it: waits until
// the installer's log (argument 2) shows "Checking the setup program", waits `delay` milliseconds
// (argument 4), then finds the setup in its folder in the temporary folder (argument 1) and tries
// to open it for writing, to open it for deletion, to delete it and to rename it. Prints one JSON
// line: the setup's path, the Windows error of each attempt (0 for success) and whether the setup
// had already run by then ("QuillmereLoginSetup.runs", argument 3, existed).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool logShowsExecution(const wchar_t* log) {
  const HANDLE file =
      ::CreateFileW(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got);
  }
  ::CloseHandle(file);
  return text.find("Checking the setup program") != std::string::npos;
}

DWORD openError(const wchar_t* path, DWORD access) {
  const HANDLE file =
      ::CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return ::GetLastError();
  }
  ::CloseHandle(file);
  return 0;
}

DWORD resultOf(BOOL succeeded) { return succeeded ? 0 : ::GetLastError(); }

// The setup program in a folder of the temporary folder `temp`; empty when there is none.
std::wstring findSetup(const std::wstring& temp) {
  WIN32_FIND_DATAW found = {};
  const HANDLE listing = ::FindFirstFileW((temp + L"\\*").c_str(), &found);
  if (listing == INVALID_HANDLE_VALUE) {
    return {};
  }
  std::wstring setup;
  do {
    const std::wstring candidate = temp + L"\\" + found.cFileName + L"\\QuillmereLoginSetup.exe";
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && found.cFileName[0] != L'.' &&
        ::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES) {
      setup = candidate;
    }
  } while (setup.empty() && ::FindNextFileW(listing, &found));
  ::FindClose(listing);
  return setup;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) {
    return 2;
  }
  for (int i = 0; i < 6000 && !logShowsExecution(argv[2]); ++i) {
    ::Sleep(10);
  }
  ::Sleep(static_cast<DWORD>(std::wcstoul(argv[4], nullptr, 10)));
  const std::wstring found = findSetup(argv[1]);
  const wchar_t* setup = found.c_str();
  const bool ranBefore = ::GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES;
  const DWORD write = openError(setup, GENERIC_WRITE);
  const DWORD deletion = openError(setup, DELETE);
  const DWORD deleted = resultOf(::DeleteFileW(setup));
  const std::wstring moved = std::wstring(setup) + L".moved";
  const DWORD renamed = resultOf(::MoveFileW(setup, moved.c_str()));
  const bool ranAfter = ::GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES;
  std::printf("{\"found\": %s, \"ran_before\": %s, \"ran_after\": %s, \"write\": %lu, "
              "\"open_delete\": %lu, \"delete\": %lu, \"rename\": %lu}\n",
              found.empty() ? "false" : "true", ranBefore ? "true" : "false",
              ranAfter ? "true" : "false", static_cast<unsigned long>(write),
              static_cast<unsigned long>(deletion), static_cast<unsigned long>(deleted),
              static_cast<unsigned long>(renamed));
  return 0;
}
