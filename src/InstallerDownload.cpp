#include "InstallerDownload.h"

#include "events/EventDispatcher.h"
#include "log/Log.h"
#include "ui/ProgressWindow.h"
#include "utils/net/SystemDownload.h"
#include "utils/net/TransferSetup.h"

DownloadHooks installerDownloadHooks() {
  DownloadHooks hooks;
  hooks.closeRequested = &isCloseRequested;
  hooks.setProgressPercent = &setProgressPercent;
  hooks.systemAttempt = &systemAttempt;
  hooks.proxyRoute = &userProxyRoute;
  hooks.log = &writeLog;
  hooks.transferCompleted = [](const std::string& transferIdent, const TransferTimings& timings,
                               const DownloadMetrics& metrics) {
    // The event reports the transfer; it never decides the download's fate.
    try {
      EventDispatcher::instance().sendDownloadPerformed(transferIdent, timings.download_time,
                                                        timings.lookup_time, timings.connect_time,
                                                        timings.download_speed, metrics);
    } catch (const std::exception& error) {
      QM_LOG(std::string("The download's event was not sent: ") + error.what());
    }
  };
  return hooks;
}

DownloadResult downloadFile(const std::wstring& ident, const std::wstring& url,
                            const std::wstring& targetPath, ProgressCallback progress,
                            std::uint64_t maxBytes) {
  DownloadRequest request;
  request.ident = ident;
  request.url = url;
  request.targetPath = targetPath;
  request.progress = std::move(progress);
  request.maxBytes = maxBytes;
  DownloadEngine engine(installerDownloadLimits(), installerDownloadHooks());
  return engine.download(request);
}

DownloadResult downloadRequest(const DownloadRequest& request,
                               std::function<void(const PartialDownload&)> partialChanged,
                               std::function<void(int secondsLeft)> retryWait) {
  DownloadHooks hooks = installerDownloadHooks();
  hooks.partialChanged = std::move(partialChanged);
  hooks.retryWait = std::move(retryWait);
  DownloadEngine engine(installerDownloadLimits(), std::move(hooks));
  return engine.download(request);
}
