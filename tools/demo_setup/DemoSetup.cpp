#include "DemoSetup.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/Registry.h"
#include "utils/TextConversion.h"

extern const unsigned char kEmbeddedClient[];
extern const std::size_t kEmbeddedClient_size;

namespace {

const wchar_t* const kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                     L"{5e1f0c3a-9b7d-4c2e-8a61-3f4d2b9c7e05}_is1";
// A file of the tests in the user's temporary folder, where the setup itself no longer is.
std::filesystem::path inTempFolder(const wchar_t* name) {
  return std::filesystem::u8path(toUtf8(tempDirectory() + name));
}

SetupOptions readOptions() {
  SetupOptions options;
  std::ifstream file(inTempFolder(L"QuillmereLoginSetup.options"));
  const nlohmann::json json = nlohmann::json::parse(file, nullptr, false);
  if (json.is_object()) {
    options.exitCode = json.value("exit_code", options.exitCode);
    options.secondExitCode = json.value("second_exit_code", options.secondExitCode);
    options.install = json.value("install", options.install);
    options.progressSteps = json.value("progress_steps", options.progressSteps);
    options.stepMilliseconds = json.value("step_ms", options.stepMilliseconds);
  }
  return options;
}

// Appends the run's arguments as one line to "QuillmereLoginSetup.runs" in the temporary folder.
void recordRun(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (const std::wstring& argument : arguments) {
    line += (line.empty() ? L"" : L" ") + argument;
  }
  std::ofstream(inTempFolder(L"QuillmereLoginSetup.runs"), std::ios::app) << toUtf8(line) << "\n";
}

// Appends the folder the run started in and the setup's own folder, as one JSON line, to
// "QuillmereLoginSetup.folders" in the temporary folder.
void recordFolders() {
  const nlohmann::json line = {{"current", toUtf8Lenient(currentDirectory())},
                               {"program", toUtf8Lenient(moduleDirectory())}};
  std::ofstream(inTempFolder(L"QuillmereLoginSetup.folders"), std::ios::app) << line.dump() << "\n";
}

std::wstring argumentValue(const std::vector<std::wstring>& arguments, const std::wstring& name) {
  for (const std::wstring& argument : arguments) {
    if (argument.rfind(name, 0) == 0) {
      return argument.substr(name.size());
    }
  }
  return {};
}

void reportProgress(const std::vector<std::wstring>& arguments, const SetupOptions& options) {
  const std::wstring host = argumentValue(arguments, L"/host=");
  const std::wstring message = argumentValue(arguments, L"/msgId=");
  if (host.empty() || message.empty()) {
    return;
  }
  for (int step = 1; step <= options.progressSteps; ++step) {
    postSetupProgress(std::stoll(host), static_cast<std::uint32_t>(std::stoul(message)),
                      static_cast<std::uint32_t>(step),
                      static_cast<std::uint32_t>(options.progressSteps));
    std::this_thread::sleep_for(std::chrono::milliseconds(options.stepMilliseconds));
  }
}

// Writes the client, its uninstall entry (with the trailing separator setups write; in the
// registry's 32-bit view, where the installer reads it) and its URL scheme.
void installClient() {
  const std::wstring folder = clientInstallFolder();
  createDirectories(toUtf8(folder));
  const std::wstring client = joinPath(folder, L"qmclient.exe");
  std::ofstream(std::filesystem::u8path(toUtf8(client)), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(kEmbeddedClient),
             static_cast<std::streamsize>(kEmbeddedClient_size));
  allowRunning(client);
  writeRegistryString(RegistryRoot::LocalMachine, kUninstallKey, L"InstallLocation",
                      folder + kPathSeparator);
  writeRegistryString(RegistryRoot::LocalMachine, kUninstallKey, L"DisplayName",
                      L"Quillmere Client (demo)");
  registerUrlScheme(L"URL:Quillmere Client", urlHandlerCommand(client));
}

} // namespace

int runDemoSetup(const std::vector<std::wstring>& arguments) {
  loadLibrariesBesideProgram();
  const SetupOptions options = readOptions();
  recordRun(arguments);
  recordFolders();
  bool silent = false;
  for (const std::wstring& argument : arguments) {
    silent = silent || argument == L"/VERYSILENT";
  }
  reportProgress(arguments, options);
  if (options.install) {
    installClient();
  }
  return silent ? options.exitCode : options.secondExitCode;
}
