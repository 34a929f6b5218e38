#include "SetupProgram.h"

#include <openssl/rand.h>

#include "log/Log.h"
#include "ui/ProgressWindow.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

// The setup folders' names: this prefix, then 32 of these digits.
constexpr wchar_t kSetupFolderPrefix[] = L"QuillmereSetup-";
constexpr std::size_t kSetupFolderPrefixLength = sizeof kSetupFolderPrefix / sizeof(wchar_t) - 1;
constexpr wchar_t kNameDigits[] = L"0123456789abcdef";

} // namespace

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
  std::wstring name = kSetupFolderPrefix;
  for (const unsigned char byte : bytes) {
    name += kNameDigits[byte >> 4];
    name += kNameDigits[byte & 15];
  }
  return name;
}

bool isSetupFolderName(const std::wstring& name) {
  return name.size() == kSetupFolderPrefixLength + 32 &&
         name.compare(0, kSetupFolderPrefixLength, kSetupFolderPrefix) == 0 &&
         name.find_first_not_of(kNameDigits, kSetupFolderPrefixLength) == std::wstring::npos;
}

void sweepSetupFolders(const std::wstring& parent, std::int64_t before) {
  auto sweep = [&](const DirectoryEntry& entry) {
    if (entry.directory && !entry.link && entry.lastWrite100ns < before &&
        isSetupFolderName(entry.name)) {
      const std::wstring folder = joinPath(parent, entry.name);
      QM_LOG((removeDirectoryTree(folder) ? L"Removed an old setup folder: "
                                          : L"An old setup folder stays: ") +
             folder);
    }
  };
  forEachDirectoryEntry(parent, sweep);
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
