#include "InstallerApp.h"

#include <chrono>
#include <thread>

#include "DownloadDisplay.h"
#include "ErrorCodes.h"
#include "InstallerDownload.h"
#include "SetupProgram.h"
#include "config/ClientInstallation.h"
#include "events/EventDispatcher.h"
#include "log/Log.h"
#include "signature/SetupSignature.h"
#include "update/KeptDownload.h"
#include "ui/MessageKeys.h"
#include "ui/ProgressWindow.h"
#include "utils/Clock.h"
#include "utils/Files.h"
#include "utils/HeldFile.h"
#include "utils/Paths.h"
#include "utils/Process.h"
#include "utils/Sha256.h"
#include "utils/TextConversion.h"

namespace {

// The setup's exit codes with a meaning: administrator rights were refused; run me again without
// the silent switches.
constexpr std::uint32_t kSetupNeedsAdministrator = 2;
constexpr std::uint32_t kSetupWantsInteractiveRun = 99;

// Tries at removing the setup's folder, and the pause between them.
constexpr int kRemovalAttempts = 5;
constexpr int kRemovalPauseMs = 200;

// Why the held file's length is not the setup's that the version document `info` says (where it
// says one); empty when it is. Asked before the file is mapped: a file of any length may come.
std::string sizeMismatch(const HeldFile& setup, const ClientVersionInfo& info) {
  if (info.fullSize >= 0 && setup.size() != static_cast<std::uint64_t>(info.fullSize)) {
    return "it is " + std::to_string(setup.size()) + " bytes long, the version document says " +
           std::to_string(info.fullSize);
  }
  return std::string();
}

// Why the mapped file's bytes are not the setup's that the version document `info` describes (its
// SHA-256 digest, where the document says it); empty when they are.
std::string digestMismatch(const HeldFile& setup, const ClientVersionInfo& info) {
  if (!info.fullSha256.empty() && sha256Hex(setup.view(), setup.size()) != info.fullSha256) {
    return "its SHA-256 digest is not the version document's";
  }
  return std::string();
}

// Why the setup at `path`, opened into `setup`, is refused, with the log's `prefix` for it; empty
// when it passes every check: first against what the version document `info` says of it (its
// length before it is mapped, then its digest), then its signature against the pinned CA.
std::string refusalOf(HeldFile& setup, const std::wstring& path, const ClientVersionInfo& info,
                      std::string& prefix) {
  prefix = "Setup program signature rejected: ";
  if (!setup.open(path)) {
    return "the file cannot be opened";
  }
  prefix = "Setup program rejected: ";
  std::string reason = sizeMismatch(setup, info);
  if (!reason.empty()) {
    return reason;
  }
  prefix = "Setup program signature rejected: ";
  if (!setup.mapView()) {
    return "the file cannot be read";
  }
  reason = digestMismatch(setup, info);
  if (!reason.empty()) {
    prefix = "Setup program rejected: ";
  } else {
    reason = verifySetupProgram(setup.view(), setup.size());
  }
  setup.unmapView();
  return reason;
}

// Holds the setup program at `path` and checks it through the held file (refusalOf), so that the
// bytes checked are the bytes that run. A file that fails (another length or digest, unsigned,
// tampered, signed by anyone else, unreadable) is released and deleted, the reason is logged
// ("Setup program rejected: " for the document's checks, "Setup program signature rejected: " for
// the others) and `refused` set: it is never run. Logs "Checking the setup program" first.
HeldFile holdCheckedSetup(const std::wstring& path, const ClientVersionInfo& info, bool& refused) {
  QM_LOG("Checking the setup program");
  HeldFile setup;
  std::string prefix;
  const std::string reason = refusalOf(setup, path, info, prefix);
  refused = !reason.empty();
  if (refused) {
    setup.close();
    deleteFile(path);
    QM_LOG(prefix + reason);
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
  HeldFile setup = obtainCheckedSetup();
  executeInstaller(std::move(setup));
  if (!isClientInstalled()) {
    failureCause = kCauseNotInstalled;
    raiseError(MessageKeys::CouldNotInstall);
  }
  // The client was not installed before this run and is now.
  EventDispatcher::instance().setInstalled(true);
  return true;
}

HeldFile InstallerApp::obtainCheckedSetup() {
  bool refused = false;
  std::size_t first = 0;
  bool mayContinue = true;
  bool startedOver = false;
  for (;;) {
    const SetupDownload got = downloadClientInstaller(mayContinue, first);
    HeldFile setup = holdCheckedSetup(setupPath(), clientVersionInfo, refused);
    if (!refused) {
      return setup;
    }
    const std::size_t next = got.source + 1;
    if (got.resumed && !startedOver) {
      // The bytes of an earlier transfer may be what was wrong: once more, all of them anew.
      QM_LOG("Starting over: the continued download was refused");
      startedOver = true;
      first = got.source;
    } else if (next <= clientVersionInfo.mirrors.size()) {
      // A refused file is never run; the next address may serve the right one.
      QM_LOG("Switching to mirror " + std::to_string(next) +
             ": the file of the address before it was refused");
      first = next;
    } else {
      failureCause = kCauseSetupRefused;
      raiseError(MessageKeys::CouldNotInstall);
    }
    mayContinue = false;
  }
}

InstallerApp::SetupDownload InstallerApp::downloadClientInstaller(bool mayContinue,
                                                                  std::size_t first) {
  QM_LOG("Downloading client installer");
  const std::string url = toUtf8Lenient(clientVersionInfo.url);
  PartialDownload partial;
  KeptDownload kept = openKeptDownload(url, mayContinue, partial);
  // A download that continues kept bytes says so from its first moment.
  setStatusText(partial.held > 0 ? L"ContinuingDownload" : MessageKeys::DownloadingInstaller);
  EventDispatcher& events = EventDispatcher::instance();
  events.markDownloadStart();
  events.sendClientDownloadStart();
  DownloadResult result = downloadKept(kept, url, partial, first);
  result.source += static_cast<std::int32_t>(first);
  events.sendClientDownloaded(result, !clientVersionInfo.mirrors.empty());
  // libcurl's file is the kept one; the system downloader's is in the setup folder already.
  if (kept.keeps() && result.download_method == L"curl") {
    const bool moved = kept.moveFileTo(setupPath());
    QM_LOG((moved ? L"Moved the downloaded setup to "
                  : L"The downloaded setup could not be moved to ") +
           setupPath());
  }
  kept.discard();
  if (localInstallerPath(setupPath()).empty()) {
    raiseError(MessageKeys::DownloadFailed);
  }
  return {partial.resumed, static_cast<std::size_t>(result.source)};
}

KeptDownload InstallerApp::openKeptDownload(const std::string& url, bool mayContinue,
                                            PartialDownload& partial) {
  std::string why;
  KeptDownload kept(keptDownloadFolder(why));
  if (kept.keeps() && mayContinue) {
    partial = kept.take(url, systemTime100ns(), why);
  } else {
    kept.forget();
  }
  if (kept.keeps()) {
    kept.prepare(why);
  }
  if (!kept.keeps()) {
    // Without a folder for kept downloads the setup comes straight into the run's folder.
    QM_LOG("The setup is downloaded into the setup folder: " + why);
  }
  return kept;
}

DownloadResult InstallerApp::downloadKept(KeptDownload& kept, const std::string& url,
                                          PartialDownload& partial, std::size_t first) {
  const auto note = [&kept, &url](const PartialDownload& state) {
    kept.note(url, state, systemTime100ns());
  };
  const std::uint64_t total = partial.total > 0                 ? partial.total
                              : clientVersionInfo.fullSize > 0 ? static_cast<std::uint64_t>(
                                                                    clientVersionInfo.fullSize)
                                                              : 0;
  DownloadDisplay display(partial.held, total);
  DownloadRequest request;
  request.ident = L"qmclient";
  // The addresses from the `first` on: the document's url, then its mirrors.
  request.url = first == 0 ? clientVersionInfo.url : clientVersionInfo.mirrors[first - 1];
  request.mirrors.assign(clientVersionInfo.mirrors.begin() + static_cast<std::ptrdiff_t>(first),
                         clientVersionInfo.mirrors.end());
  request.digestChecked = !clientVersionInfo.fullSha256.empty();
  request.progress = [&display](std::uint32_t done, std::uint32_t all) { display.report(done, all); };
  request.partial = &partial;
  request.expectedBytes = clientVersionInfo.fullSize;
  request.targetPath = kept.keeps() ? kept.filePath() : setupPath();
  if (kept.keeps()) {
    request.target.open = [&kept](bool append) { return kept.openFile(append); };
    request.target.size = [&kept] { return kept.fileSize(); };
    request.wholePath = setupPath();
  }
  try {
    return downloadRequest(request, note, [&display](int seconds) { display.countdown(seconds); });
  } catch (const DownloadRefused&) {
    // The server holds another file than the document's: a setup that is refused, as one of
    // another length that arrives whole is.
    kept.discard();
    QM_LOG("Setup program rejected: the download is not of the version document's size");
    failureCause = kCauseSetupRefused;
    raiseError(MessageKeys::CouldNotInstall);
  } catch (const DownloadFailure& failure) {
    failureCause = failure.curlResult;
    keepForLater(kept, url, partial);
    throw;
  } catch (...) {
    keepForLater(kept, url, partial);
    throw;
  }
}

void InstallerApp::keepForLater(KeptDownload& kept, const std::string& url,
                                const PartialDownload& partial) {
  // What may continue stays for a later try; anything else goes, emptied folders too.
  if (partial.validator.empty() || partial.held == 0 ||
      !kept.note(url, partial, systemTime100ns())) {
    kept.discard();
  } else if (kept.keeps()) {
    keptAfterFailure = partial;
  }
  kept.release();
}

void InstallerApp::executeInstaller(HeldFile setup) {
  QM_LOG("Executing installer");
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
    bool refused = false;
    HeldFile again = holdCheckedSetup(setupPath(), clientVersionInfo, refused);
    if (refused) {
      raiseError(MessageKeys::CouldNotInstall);
    }
    events.sendInstallerExternal(
        runHeldProgramAndWait(again, installerCommandLine(setupPath(), false), setupFolder));
  }
  events.sendInstallationDone();
  setNonStoppable(false);
}
