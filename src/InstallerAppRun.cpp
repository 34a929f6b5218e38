#include "InstallerApp.h"

#include <exception>

#include "ErrorCodes.h"
#include "config/BuildInfo.h"
#include "events/EventDispatcher.h"
#include "log/Log.h"
#include "ui/DownloadDetail.h"
#include "ui/ErrorDialog.h"
#include "ui/LocalizationUtils.h"
#include "ui/MessageKeys.h"
#include "ui/ProgressWindow.h"
#include "utils/Paths.h"
#include "utils/StringUtils.h"
#include "utils/TextConversion.h"

namespace {

// The key of a failure's message. A message that is no valid UTF-8 (a library's text in the
// user's code page, say) keeps its readable part, with U+FFFD for each invalid byte.
MessageKey keyOfMessage(const char* message) { return toUtf16Lenient(message ? message : ""); }

// The steps after the campaign's that a failure may be tried again from, in order. A switch,
// not a table of member pointers: the sanitizer build's bounds check misreads an index into
// such a table and stops every run.
constexpr int kRepeatableStepCount = 3;

void runRepeatableStep(InstallerApp& app, int step) {
  switch (step) {
  case 0:
    app.downloadRemoteVersionInfo();
    break;
  case 1:
    app.prepareClientInstallation();
    break;
  default:
    app.startClient();
    break;
  }
}

} // namespace

void InstallerApp::runSteps(ModuleInstance instance, std::shared_ptr<std::thread>& windowThread) {
  checkWindowsVersion();
  windowThread = startProgressWindow(instance);
  lockInstanceMutex();
  ensureInstallationId();
  readConfiguration();
  initMonitoring();
  extractEmbeddedInformation();
  runStepsFrom(0);
}

void InstallerApp::runStepsFrom(int first) {
  for (repeatableStep = first; repeatableStep < kRepeatableStepCount; ++repeatableStep) {
    runRepeatableStep(*this, repeatableStep);
  }
  repeatableStep = -1;
  closeProgressWindow();
}

bool InstallerApp::showFailure(const MessageKey& key) {
  const std::string code = errorCode(key, failureCause);
  QM_LOG("Error code: " + code);
  const std::wstring language = LocalizationUtils::instance().currentLanguage();
  std::wstring details = LocalizationUtils::fill(LocalizationUtils::translate(L"ErrorHelp"),
                                                 {{L"{code}", toUtf16Lenient(code)}});
  if (keptAfterFailure.held > 0) {
    details +=
        L"\n" + LocalizationUtils::fill(
                    LocalizationUtils::translate(L"DownloadKept"),
                    {{L"{size}", progressText(keptAfterFailure.held, keptAfterFailure.total)}});
  }
  const bool offer = repeatableStep >= 0 && mayTryAgain(key, failureCause);
  const ErrorChoice choice =
      showErrorOfferingRetry(withSupportAddress(LocalizationUtils::translate(key), code, language),
                             withSupportAddress(details, code, language), offer);
  if (choice != ErrorChoice::TryAgain) {
    return false;
  }
  QM_LOG("Trying again after " + code);
  mendedErrors.push_back(code);
  failureCause = 0;
  keptAfterFailure = PartialDownload();
  resumeProgress();
  return true;
}

void InstallerApp::run(ModuleInstance instance) {
  QM_LOG("Starting");
  QM_LOG(std::string("Version: ") + BuildInfo::label);
  QM_LOG(L"Working directory: " + currentDirectory());
  MessageKey errorKey;
  std::shared_ptr<std::thread> windowThread;
  // The closing event of a run that stops before the monitoring step measures it all the same.
  EventDispatcher::instance().setRunStart(startTime);
  for (bool again = false;; again = true) {
    errorKey.clear();
    try {
      again ? runStepsFrom(repeatableStep) : runSteps(instance, windowThread);
      break;
    } catch (const prevent_start_on_xp_exception& error) {
      errorKey = keyOfMessage(error.what());
      const std::wstring text = LocalizationUtils::translate(errorKey);
      showErrorDialog(text, text, L"Error");
      break;
    } catch (const std::runtime_error& error) {
      QM_LOG(std::string("ERROR: Exception occurred: ") + error.what());
      errorKey = keyOfMessage(error.what());
    } catch (...) {
      QM_LOG("ERROR: Unexpected exception occurred");
      errorKey = MessageKeys::UnknownError;
    }
    if (!showFailure(errorKey)) {
      break;
    }
  }
  EventDispatcher& events = EventDispatcher::instance();
  events.sendInstallerClose(errorKey.empty() ? std::wstring(L"success") : errorKey,
                            errorKey.empty() ? std::string() : errorCode(errorKey, failureCause),
                            joinStrings(mendedErrors, ","));
  events.waitForEvents();
  // After a success the window is closing already; after a failure it shows the error until the
  // user closes it.
  if (windowThread && windowThread->joinable()) {
    windowThread->join();
  }
}
