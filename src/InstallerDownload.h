// The installer's own downloads: the download engine (utils/net/DownloadEngine.h) wired to the
// installer's limits, the progress window's close request and bar, the telemetry event of each
// completed transfer and the system downloader.
#pragma once

#include <string>

#include "utils/net/DownloadEngine.h"

// The limits of the installer's own downloads: the DownloadLimits defaults. Defined alone in
// InstallerDownloadLimits.cpp, so that a test program can link a definition of its own in its
// place and run the whole installer with smaller limits; the installer has no switch for them.
DownloadLimits installerDownloadLimits();

// The engine's hooks in the installer: the user's close request aborts libcurl's transfers and
// empties the bar, each completed transfer is reported as the "installer_download_performed"
// event (an event that cannot be made is logged and costs the download nothing), libcurl takes
// the proxy of the user's settings (read anew for every download), and the system downloader is
// the fallback.
DownloadHooks installerDownloadHooks();

// Writes `url` to the file `targetPath` with the engine, installerDownloadLimits() and
// installerDownloadHooks(), writing at most `maxBytes` bytes (0: any number); `ident` names the
// download in the event. Throws as DownloadEngine::download does.
DownloadResult downloadFile(const std::wstring& ident, const std::wstring& url,
                            const std::wstring& targetPath, ProgressCallback progress,
                            std::uint64_t maxBytes = 0);

// The same for any `request` (a download that may continue, say), with `partialChanged` (may be
// empty) hearing of each change of the request's partial state and `retryWait` (may be empty) of
// each second of the pauses between attempts.
DownloadResult downloadRequest(const DownloadRequest& request,
                               std::function<void(const PartialDownload&)> partialChanged,
                               std::function<void(int secondsLeft)> retryWait = {});
