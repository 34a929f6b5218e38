#include "utils/Process.h"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>
#include <vector>

#include "utils/Handles_win.h"
#include "utils/HeldFile.h"

namespace {

// Starts `commandLine` (see runProcessAndWait); false when it cannot be started. The program
// inherits no handle: nothing it needs travels that way (the setup is told the window's handle
// on its command line), and every inheritable handle of this process (Winsock's sockets are
// inheritable by default, telemetry's connections among them) would otherwise reach it. It starts
// in `workingDirectory`, or in this process's current directory when that is empty.
bool startProcess(const std::wstring& commandLine, const std::wstring& workingDirectory,
                  PROCESS_INFORMATION& process) {
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // CreateProcessW may write into the command line, so it gets a copy of its own.
  std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
  buffer.push_back(L'\0');
  const wchar_t* const directory = workingDirectory.empty() ? nullptr : workingDirectory.c_str();
  return ::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                          nullptr, directory, &startup, &process) != FALSE;
}

// Waits for the started `process` to end, closes its handles and returns its exit code.
std::uint32_t waitForProcess(const PROCESS_INFORMATION& process) {
  const UniqueKernelHandle processHandle(process.hProcess);
  const UniqueKernelHandle threadHandle(process.hThread);
  ::WaitForSingleObject(processHandle.get(), INFINITE);
  DWORD exitCode = 0;
  ::GetExitCodeProcess(processHandle.get(), &exitCode);
  return exitCode;
}

} // namespace

std::uint32_t runProcessAndWait(const std::wstring& commandLine) {
  PROCESS_INFORMATION process = {};
  return startProcess(commandLine, std::wstring(), process) ? waitForProcess(process) : 0;
}

std::uint32_t runHeldProgramAndWait(HeldFile& program, const std::wstring& commandLine,
                                    const std::wstring& workingDirectory) {
  if (!program.isOpen()) {
    return 0;
  }
  PROCESS_INFORMATION process = {};
  const bool started = startProcess(commandLine, workingDirectory, process);
  // The running process's image now keeps the file from being written; the hold ends here.
  program.close();
  return started ? waitForProcess(process) : 0;
}

void shellOpen(const std::wstring& target) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOW));
  if (result <= 32) {
    throw std::runtime_error("CouldNotStart");
  }
}
