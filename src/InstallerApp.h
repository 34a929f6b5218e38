// The application object: one per process, built by the entry point, whose run performs the
// installer's fixed sequence of steps on the main thread.
//
// Its members are defined one step to a file, in the order run calls them:
//   InstallerApp.cpp                    construction and destruction
//   InstallerAppRun.cpp                 run, runSteps, runStepsFrom, showFailure: the sequence,
//                                       the outcome shown (with Try again) and reported
//   InstallerAppWindowsVersion.cpp      checkWindowsVersion
//   InstallerAppInstanceLock.cpp        lockInstanceMutex
//   InstallerAppInstallationId.cpp      ensureInstallationId
//   InstallerAppConfiguration.cpp       readConfiguration
//   InstallerAppMonitoring.cpp          initMonitoring
//   InstallerAppCampaign.cpp            extractEmbeddedInformation
//   InstallerAppVersionDocument.cpp     downloadRemoteVersionInfo, validateRemoteVersionInfo,
//                                       temporaryFolder
//   InstallerAppClientInstallation.cpp  prepareClientInstallation, makeSetupFolder, setupPath,
//                                       removeInstallationFiles, installClient,
//                                       obtainCheckedSetup, downloadClientInstaller,
//                                       openKeptDownload, downloadKept, keepForLater,
//                                       executeInstaller
//   InstallerAppClientLaunch.cpp        startClient, clientStartUrl
// (the progress window, started between the first two steps, is ui/ProgressWindow.h's).
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/InstallerSettings.h"
#include "config/UpdateChannel.h"
#include "ui/MessageKeys.h"
#include "update/ClientVersionInfo.h"
#include "update/KeptDownload.h"
#include "utils/HeldFile.h"
#include "utils/ModuleInstance.h"
#include "utils/NamedMutex.h"

// Thrown by checkWindowsVersion on systems older than Windows 7, with the message
// "WinXPShutdown". A runtime error, so its handler must come before the general one.
class prevent_start_on_xp_exception : public std::runtime_error {
public:
  prevent_start_on_xp_exception();
};

class InstallerApp {
public:
  // Takes the start time from the clock and creates the process-wide localization.
  InstallerApp();
  // Deletes the localization, closes the single-instance mutex if held, then logs "Quitting".
  ~InstallerApp();
  InstallerApp(const InstallerApp&) = delete;
  InstallerApp& operator=(const InstallerApp&) = delete;

  // Performs the run sequence once; where a repeatable step fails and the user chooses "Try
  // again", from that step on once more. Lets no exception out; the outcome is logged, shown to
  // the user with its error code and reported, and the call returns when the user has seen it.
  void run(ModuleInstance instance);

  // The steps of the run sequence, in the order run calls them. Each returns or throws a
  // std::runtime_error whose message is a MessageKey.

  // Refuses systems older than Windows 7: sends "installer_unsupported_platform", then throws
  // prevent_start_on_xp_exception.
  void checkWindowsVersion();
  // Takes the machine-wide single-instance mutex; throws "SingleInstanceOnly" when another copy
  // holds it, and logs and throws "UnknownError" when memory for its creation is lacking. A mutex
  // that cannot be created for another reason is no error.
  void lockInstanceMutex();
  // Finds the installation identifier in the registry, or creates one under HKEY_CURRENT_USER
  // when there is none anywhere.
  void ensureInstallationId();
  // Reads installer.ini beside the program into `settings`, matches `updateChannel` and logs the
  // raw values and the matched channel and environment.
  void readConfiguration();
  // Sets telemetry up for the environment that `settings` selects and `updateChannel`, then
  // sends "installer_started" and "installer_system_information".
  void initMonitoring();
  // Reads the campaign record from the download tag of the program's own file into the four
  // campaign fields and `embeddedInfo`, stores the analytics client identifier and sends the
  // campaign event (with "--none--" values when no usable tag was found). Never throws.
  void extractEmbeddedInformation();
  // The same with the image at `imagePath` instead of the program's own file (tests).
  void extractEmbeddedInformation(const std::wstring& imagePath);
  // Fetches the update channel's version document into `clientVersionInfo` (through a file in
  // temporaryFolder()) and validates it, showing "CheckingForUpdates" before and
  // "ConfigurationFetched" after. Throws what temporaryFolder and the fetch throw and
  // "RemoteVersionInfoValidationError".
  void downloadRemoteVersionInfo();
  // The user's temporary folder (with its trailing separator). An empty or relative one would put
  // the installer's files into the current folder or at a drive's root: then it logs "The
  // temporary folder is no full path: ..." and throws "DownloadFailed".
  std::wstring temporaryFolder();
  // Throws "RemoteVersionInfoValidationError" when `clientVersionInfo` names no setup URL.
  void validateRemoteVersionInfo();
  // Unless the client is installed: makes the setup's folder, downloads the setup into it and runs
  // it, and removes the folder afterwards, after a failure too. Throws what makeSetupFolder and
  // installClient throw.
  void prepareClientInstallation();
  // Makes a new private folder with an unpredictable name in the temporary folder for this run's
  // setup (`setupFolder`), after sweeping away the setup folders there that runs of a day ago or
  // more left behind (sweepSetupFolders, each logged). Logs and throws "DownloadFailed", and makes
  // nothing, when the temporary folder is empty or no full path; the same when no folder can be
  // made.
  void makeSetupFolder();
  // The setup program's path in `setupFolder`; empty while there is no folder.
  std::wstring setupPath() const;
  // Removes the setup's folder with everything in it, never following a link out of it (tried a
  // few times, a setup's image may be released a moment after its end; logged when it stays),
  // and forgets it; never throws.
  void removeInstallationFiles();
  // Downloads the setup, runs it, and returns true when the client is installed afterwards;
  // throws "CouldNotInstall" when it is not, and what the download and the setup's run throw.
  bool installClient();
  // Downloads the setup (downloadClientInstaller) and holds it checked: its length and SHA-256
  // digest against the version document's (where it says them), then its signature against the
  // pinned code-signing CA. A file that fails is deleted and never run ("Setup program rejected: "
  // or "Setup program signature rejected: " and the reason logged); when it was assembled by
  // continuing an earlier download, the whole setup is downloaded once more from byte 0 and
  // checked again, and otherwise (or then) the next of the document's mirrors after the address
  // that served it is tried from byte 0 ("Switching to mirror N: ..."), each at most once. Throws
  // "CouldNotInstall" for a file refused in the end, and what the download throws.
  HeldFile obtainCheckedSetup();
  // What a setup download brought: whether the file was assembled by continuing, and which
  // address served it (0 the document's url, 1 its first mirror, ...).
  struct SetupDownload {
    bool resumed = false;
    std::size_t source = 0;
  };
  // Downloads the setup program to setupPath() with the progress bar moving, from the document's
  // `first` address on (0 its url, then its mirrors). With `mayContinue` the download continues
  // one that an earlier run of the same URL kept (KeptDownload), otherwise whatever is kept goes
  // first; while incomplete the download is written to the kept-download folder (noted there, so
  // that a run that ends early leaves it for the next), and moved to setupPath() when whole.
  // Throws "ConnectionError" or "DownloadFailed" (a download that may continue is then kept).
  SetupDownload downloadClientInstaller(bool mayContinue, std::size_t first = 0);
  // The folder of kept downloads for downloadClientInstaller (KeptDownload.h), held: with
  // `mayContinue` what it keeps for `url` (UTF-8) goes to `partial`, otherwise whatever it keeps
  // goes. One that cannot keep the download (none, a link, a file that cannot be written) keeps
  // nothing, and the log says why ("The setup is downloaded into the setup folder: ...").
  KeptDownload openKeptDownload(const std::string& url, bool mayContinue, PartialDownload& partial);
  // The setup's download for downloadClientInstaller: into `kept`'s partial file through its held
  // folder (the system downloader's whole file into setupPath()), or into setupPath() when it
  // keeps nothing; no longer than the version document's "full"."size" where it gives one;
  // `partial` its state, noted in `kept` as it changes. On failure keeps what may continue and
  // removes anything else, emptied folders too.
  DownloadResult downloadKept(KeptDownload& kept, const std::string& url, PartialDownload& partial,
                              std::size_t first = 0);
  // After a failed setup download: keeps what may continue (`partial` noted for `url` in `kept`,
  // and in `keptAfterFailure` for the error's display), removes anything else, and lets go of the
  // folder.
  void keepForLater(KeptDownload& kept, const std::string& url, const PartialDownload& partial);
  // Runs the `setup` that obtainCheckedSetup holds silently (a second time interactively, checked
  // again, when it asks with exit code 99) while the window cannot be closed; throws
  // "CouldNotInstallUac" for exit code 2, and "CouldNotInstall" when the file fails its second
  // check ("Setup program signature rejected: " + the reason logged, the file deleted).
  void executeInstaller(HeldFile setup);
  // Opens the client's start URL with the shell (clientStartUrl); throws "CouldNotStart" when
  // the shell refuses it.
  void startClient();
  // "qmclient://game-login?game=" + gameId (+ "&region=" + the region code of gameLocale, when
  // there is one) for a campaign with a game; "qmclient://start" otherwise. Both values are
  // percent-encoded (percentEncode of their UTF-8 text).
  std::wstring clientStartUrl() const;

  // The run's state. Public so that the steps' tests can prepare and inspect it.

  // The single-instance mutex while this process owns it.
  NamedMutexHandle instanceMutex;
  // The campaign record of the download tag (UTF-8), empty when there is none.
  std::string googleClientId;
  std::string gameId;
  std::string gameLocale;
  std::string injectionId;
  // The campaign record as parsed from the tag; null when none was parsed.
  nlohmann::json embeddedInfo;
  // The raw "updateChannel" and "environment" values of installer.ini; empty until read.
  InstallerSettings settings;
  // The current client's version and the resolved URL of its setup; empty until fetched.
  ClientVersionInfo clientVersionInfo;
  // The matched update channel; FINAL until the configuration has been read.
  UpdateChannel updateChannel = UpdateChannel::FINAL;
  // The clock at construction: 100-nanosecond units since 1970-01-01 00:00 UTC.
  std::int64_t startTime;
  // The folder of this run's setup program while it exists; empty otherwise.
  std::wstring setupFolder;
  // What caused the failure being raised, for its error code (ErrorCodes.h): the last libcurl
  // result of a failed download, kCauseSetupRefused, kCauseNotInstalled; 0 otherwise.
  int failureCause = 0;
  // What a failed setup download kept for a later try (held 0: nothing).
  PartialDownload keptAfterFailure;
  // The codes of the errors that the user mended with "Try again", in order.
  std::vector<std::string> mendedErrors;
  // The repeatable step running (0: downloadRemoteVersionInfo, 1: prepareClientInstallation, 2:
  // startClient); -1 before and after them.
  int repeatableStep = -1;

private:
  // Runs the steps in order; the first throw ends them. `windowThread` receives the progress
  // window's thread as soon as the window has been started.
  void runSteps(ModuleInstance instance, std::shared_ptr<std::thread>& windowThread);
  // Runs the repeatable steps from the `first` on (downloadRemoteVersionInfo,
  // prepareClientInstallation, startClient), then closes the window; `repeatableStep` says which
  // one runs.
  void runStepsFrom(int first);
  // Shows the failure `key` with its error code and help link (and what a failed download kept),
  // offering "Try again" where that may mend it (ErrorCodes.h) while a repeatable step failed.
  // True when the user chose to try again: the window is back to progress and the code noted in
  // `mendedErrors`; false when the user closes (or nothing was offered).
  bool showFailure(const MessageKey& key);
};
