#include "SetupProgram.h"

#include <openssl/rand.h>

#include "ui/ProgressWindow.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

std::wstring createSetupFolder(const std::wstring& parent,
                               const std::function<std::wstring()>& drawName) {
  for (int draw = 0; draw < kSetupFolderDraws; ++draw) {
    const std::wstring name = drawName();
    if (name.empty()) {
      return {};
    }
    const std::wstring folder = joinPath(parent, name);
    switch (createNewDirectory(folder)) {
    case NewDirectory::Created:
      return folder;
    case NewDirectory::Exists:
      continue;
    case NewDirectory::Failed:
      return {};
    }
  }
  return {};
}

std::wstring randomSetupFolderName() {
  unsigned char bytes[16] = {};
  if (RAND_bytes(bytes, sizeof bytes) != 1) {
    return {};
  }
  static const wchar_t digits[] = L"0123456789abcdef";
  std::wstring name = L"QuillmereSetup-";
  for (const unsigned char byte : bytes) {
    name += digits[byte >> 4];
    name += digits[byte & 15];
  }
  return name;
}

std::wstring setupProgramPath(const std::wstring& folder) {
  return joinPath(folder, L"QuillmereLoginSetup.exe");
}

std::wstring localInstallerPath(const std::wstring& path) {
  return !path.empty() && fileExists(path) ? path : std::wstring();
}

std::wstring windowHandleArguments() {
  // Narrow numbers, widened: std::to_wstring would link the C runtime's wide formatting (10 KiB)
  // for these two numbers alone.
  return L" /host=" + toUtf16(std::to_string(progressWindowHandle())) + L" /msgId=" +
         toUtf16(std::to_string(kSetupProgressMessage));
}

std::wstring installerCommandLine(const std::wstring& path, bool silent) {
  std::wstring arguments = silent ? L"/VERYSILENT /SUPPRESSMSGBOXES" : L"";
  arguments += L" /startedFromQsl";
  arguments += windowHandleArguments();
  return L"\"" + localInstallerPath(path) + L"\" " + arguments;
}
