#include "InstallerDownload.h"

#include "events/EventDispatcher.h"
#include "ui/ProgressWindow.h"
#include "utils/ProxySettings.h"
#include "utils/SystemDownload.h"

DownloadHooks installerDownloadHooks() {
  DownloadHooks hooks;
  hooks.closeRequested = &isCloseRequested;
  hooks.setProgressPercent = &setProgressPercent;
  hooks.systemAttempt = &systemAttempt;
  hooks.proxyRoute = [](const std::string& url) {
    return proxyRouteFor(readUserProxySettings(), url);
  };
  hooks.transferCompleted = [](const std::string& transferIdent, const TransferTimings& timings,
                               const DownloadMetrics& metrics) {
    EventDispatcher::instance().sendDownloadPerformed(transferIdent, timings.download_time,
                                                      timings.lookup_time, timings.connect_time,
                                                      timings.download_speed, metrics);
  };
  return hooks;
}

DownloadResult downloadFile(const std::wstring& ident, const std::wstring& url,
                            const std::wstring& targetPath, ProgressCallback progress) {
  DownloadEngine engine(installerDownloadLimits(), installerDownloadHooks());
  return engine.downloadFile(ident, url, targetPath, std::move(progress));
}
