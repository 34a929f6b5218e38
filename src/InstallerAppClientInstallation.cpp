#include "InstallerApp.h"

#include <chrono>
#include <thread>

#include "InstallerDownload.h"
#include "SetupProgram.h"
#include "config/ClientInstallation.h"
#include "events/EventDispatcher.h"
#include "log/Log.h"
#include "signature/SetupSignature.h"
#include "ui/MessageKeys.h"
#include "ui/ProgressWindow.h"
#include "utils/Clock.h"
#include "utils/Files.h"
#include "utils/HeldFile.h"
#include "utils/Paths.h"
#include "utils/Process.h"

namespace {

// The setup's exit codes with a meaning: administrator rights were refused; run me again without
// the silent switches.
constexpr std::uint32_t kSetupNeedsAdministrator = 2;
constexpr std::uint32_t kSetupWantsInteractiveRun = 99;

// Tries at removing the setup's folder, and the pause between them.
constexpr int kRemovalAttempts = 5;
constexpr int kRemovalPauseMs = 200;

// Holds the setup program at `path` and verifies its signature against the pinned CA through the
// held file, so that the bytes checked are the bytes that run. A file that fails (unsigned,
// tampered, signed by anyone else, unreadable) is released and deleted, the reason is logged, and
// "CouldNotInstall" is thrown: it is never run.
HeldFile holdVerifiedSetup(const std::wstring& path) {
  HeldFile setup;
  std::string reason;
  if (!setup.open(path)) {
    reason = "the file cannot be opened";
  } else if (!setup.mapView()) {
    reason = "the file cannot be read";
  } else {
    reason = verifySetupProgram(setup.view(), setup.size());
    setup.unmapView();
  }
  if (!reason.empty()) {
    setup.close();
    deleteFile(path);
    QM_LOG("Setup program signature rejected: " + reason);
    raiseError(MessageKeys::CouldNotInstall);
  }
  return setup;
}

} // namespace

void InstallerApp::prepareClientInstallation() {
  if (isClientInstalled()) {
    return;
  }
  QM_LOG("Preparing client installation");
  makeSetupFolder();
  // The folder goes when the run is done with it, whether the installation succeeded or not: no
  // setup is left behind for anyone to run or replace.
  try {
    installClient();
  } catch (...) {
    removeInstallationFiles();
    throw;
  }
  removeInstallationFiles();
}

void InstallerApp::makeSetupFolder() {
  const std::wstring parent = temporaryFolder();
  // Folders that earlier runs could not remove (a file still in use) go a day later.
  sweepSetupFolders(parent, systemTime100ns() - kSetupFolderSweepAge);
  setupFolder = createSetupFolder(parent, &randomSetupFolderName);
  if (setupFolder.empty()) {
    QM_LOG(L"No folder for the setup program could be made in " + tempDirectory());
    raiseError(MessageKeys::DownloadFailed);
  }
}

std::wstring InstallerApp::setupPath() const {
  return setupFolder.empty() ? std::wstring() : setupProgramPath(setupFolder);
}

void InstallerApp::removeInstallationFiles() {
  QM_LOG("Removing installation files");
  if (setupFolder.empty()) {
    return;
  }
  // The image of a setup that has just ended may be released a moment after its end.
  for (int attempt = 1; !removeDirectoryTree(setupFolder); ++attempt) {
    if (attempt == kRemovalAttempts) {
      QM_LOG(L"The setup folder could not be removed: " + setupFolder);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kRemovalPauseMs));
  }
  setupFolder.clear();
}

bool InstallerApp::installClient() {
  QM_LOG("Installing client");
  downloadClientInstaller();
  executeInstaller();
  if (!isClientInstalled()) {
    raiseError(MessageKeys::CouldNotInstall);
  }
  // The client was not installed before this run and is now.
  EventDispatcher::instance().setInstalled(true);
  return true;
}

void InstallerApp::downloadClientInstaller() {
  QM_LOG("Downloading client installer");
  setStatusText(MessageKeys::DownloadingInstaller);
  EventDispatcher& events = EventDispatcher::instance();
  events.markDownloadStart();
  events.sendClientDownloadStart();
  const DownloadResult result =
      downloadFile(L"qmclient", clientVersionInfo.url, setupPath(), &reportProgress);
  events.sendClientDownloaded(result);
  if (localInstallerPath(setupPath()).empty()) {
    raiseError(MessageKeys::DownloadFailed);
  }
}

void InstallerApp::executeInstaller() {
  QM_LOG("Executing installer");
  HeldFile setup = holdVerifiedSetup(setupPath());
  EventDispatcher& events = EventDispatcher::instance();
  events.sendInstallationStarted();
  events.markInstallationStart();
  setNonStoppable(true);
  showElevationIcon();
  setStatusText(MessageKeys::InstallingInstaller);
  const std::uint32_t exitCode =
      runHeldProgramAndWait(setup, installerCommandLine(setupPath(), true), setupFolder);
  if (exitCode == kSetupNeedsAdministrator) {
    // The window stays non-stoppable until the error display makes it closable again.
    raiseError(MessageKeys::CouldNotInstallUac);
  }
  if (exitCode == kSetupWantsInteractiveRun) {
    // The file was out of this program's hands while the setup ran: checked again.
    HeldFile again = holdVerifiedSetup(setupPath());
    events.sendInstallerExternal(
        runHeldProgramAndWait(again, installerCommandLine(setupPath(), false), setupFolder));
  }
  events.sendInstallationDone();
  setNonStoppable(false);
}
