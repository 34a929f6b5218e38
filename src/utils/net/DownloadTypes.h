// The records of the download engine: its limits, what it asks of the rest of the installer, and
// what a download hands to its caller and to telemetry.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "utils/net/ProxySettings.h"

// Receives download progress: bytes done, then bytes total (0 when the total is not known yet).
// May be empty; an empty callback is never called.
using ProgressCallback = std::function<void(std::uint32_t done, std::uint32_t total)>;

// What one completed libcurl transfer reports from its response.
struct DownloadMetrics {
  std::string x_cache;             // third word of the "x-cache" header; empty when absent
  std::string x_cache_type;        // first word of the "x-cache" header
  std::string x_cache_remote;      // third word of the "x-cache-remote" header
  std::string x_cache_remote_type; // first word of the "x-cache-remote" header
  std::int64_t response_code = 0;  // HTTP status; 0 when none was reported
  // The last response's body came in chunks ("Transfer-Encoding" ending in "chunked"): its last
  // chunk marks its end, so a transfer that libcurl completed holds all of it.
  bool chunked = false;
  // The sign-in schemes that the last response's "Proxy-Authenticate" headers offer ("Basic,
  // Negotiate"), in their order; empty when it had none.
  std::string proxySignIn{};
  // The last response's "ETag", "Last-Modified" and "Content-Range" values as they came (each cut
  // at 256 characters), and its "Content-Length" (-1: none, or none that reads as a length).
  std::string etag{};
  std::string lastModified{};
  std::string contentRange{};
  std::int64_t contentLength = -1;
};

// A download that may continue where an earlier transfer stopped, rather than start again at
// byte 0: the file the target's first `held` bytes belong to, as the server described it.
struct PartialDownload {
  // The file's strong ETag, or its Last-Modified date where it had no ETag (RangeHeaders.h);
  // empty: no validator, so the download cannot continue and starts at byte 0.
  std::string validator;
  std::uint64_t total = 0; // the whole file's length in bytes; 0: unknown, cannot continue
  std::uint64_t held = 0;  // bytes at the start of the target that belong to the file
  // Set by the engine when the file it delivered was assembled from more than one transfer (a
  // continued one among them), so that the caller can distrust it more.
  bool resumed = false;
};

// How the engine reaches a target file that its caller keeps somewhere special (in a folder held
// through handles, say). Both members set, or neither: the engine then opens the target's path.
struct TargetAccess {
  // Opens the target for writing bytes: emptied (`append` false) or to append to; null on failure.
  // The caller owns the stream.
  std::function<std::FILE*(bool append)> open;
  // The target's length in bytes; -1 when it is missing or no regular file.
  std::function<std::int64_t()> size;
};

// One download: what to fetch, where to, and what the caller knows of it.
struct DownloadRequest {
  std::wstring ident;      // names the download in telemetry only
  std::wstring url;        // the address
  // Further addresses of the same file (mirrors), tried in this order when `url` fails.
  std::vector<std::wstring> mirrors;
  // The caller checks the whole file's SHA-256 digest before it uses the file: bytes that one
  // address brought may then be continued by another (whose validator they cannot carry).
  bool digestChecked = false;
  std::wstring targetPath; // the file written (its folder must exist)
  ProgressCallback progress;
  // The state of a download that may continue (DownloadEngine::download); null: from byte 0 every
  // attempt. Owned by the caller.
  PartialDownload* partial = nullptr;
  // Empty: the engine opens targetPath itself.
  TargetAccess target;
  // For a download that may continue: where the system downloader writes its whole file, which
  // then stays there (the target keeps libcurl's bytes, the partial state is given up). Empty: a
  // file beside the target, which replaces the target when whole.
  std::wstring wholePath;
  // The body's exact length in bytes where the caller knows it (the version document's "full"
  // "size"); -1: not known. An answer that announces another length is refused before its first
  // byte is written, and no more than this is ever written.
  std::int64_t expectedBytes = -1;
  // Where the length is not known: at most this many bytes are written; 0: no limit.
  std::uint64_t maxBytes = 0;
};

// What a download returns.
struct DownloadResult {
  std::int32_t curl_result = 0;    // libcurl code of the last libcurl attempt (0: delivered)
  std::int32_t windows_result = 0; // HRESULT of the system fallback (0: not needed or delivered)
  std::wstring download_method = L"curl"; // "curl" or "windows": who delivered the file
  // Which of the request's addresses delivered the file: 0 its url, 1 its first mirror, ...
  std::int32_t source = 0;
};

// The engine's limits. The defaults are the installer's; tests make them smaller.
struct DownloadLimits {
  int curlAttempts = 5;
  int systemAttempts = 5;
  long lowSpeedLimit = 30; // bytes per second, below which for lowSpeedTime a transfer is abandoned
  long lowSpeedTime = 60;  // seconds
  std::uint32_t progressIntervalMs = 500; // progress reports reach the callback at most this often
  // The pause before each further libcurl attempt, doubling from retryPauseMs up to
  // retryPauseMaxMs (1, 2, 4, 8 s): a network that dropped gets time to come back, and the user
  // sees the countdown; 0 makes no pause.
  std::uint32_t retryPauseMs = 1000;
  std::uint32_t retryPauseMaxMs = 8000;
  // An attempt of a download that may continue that adds at least this many bytes to the file
  // costs none of the attempts: a connection that keeps dropping but keeps moving finishes.
  std::uint64_t productiveAttemptBytes = 64 * 1024;
  // libcurl's receive buffer (CURLOPT_BUFFERSIZE), in bytes; 0 keeps the library's default of
  // 16 KiB. 512 KiB, the most libcurl 7.88 takes, was the fastest in the download benchmark
  // (scripts/bench) natively and under Wine, where each read from the socket costs the most.
  long receiveBufferBytes = 512 * 1024;
  // The kernel's receive buffer of the connection (SO_RCVBUF), in bytes; 0 leaves the system's own
  // sizing. Under Wine every read from the socket is expensive, and with the system's automatic
  // sizing the kernel seldom holds a whole receiveBufferBytes: a minimal winsock program's reads
  // of 512 KiB took 93 KiB on average, and with a fixed 4 MiB each took the whole 512 KiB
  // (bench/WinsockFloor_win.cpp; the download took half the time).
  int receiveSocketBytes = 4 * 1024 * 1024;
};

// The four timings of one completed libcurl transfer.
struct TransferTimings {
  std::int64_t download_time = 0;  // milliseconds
  std::int64_t lookup_time = 0;    // milliseconds
  std::int64_t connect_time = 0;   // milliseconds
  std::int64_t download_speed = 0; // bytes per second
};

// What the engine asks of the rest of the installer. Empty members are not called.
struct DownloadHooks {
  // Whether the user asked to close the progress window (a libcurl transfer then gives up).
  std::function<bool()> closeRequested;
  // Moves the progress bar (percent).
  std::function<void(float)> setProgressPercent;
  // Reports one completed libcurl transfer (the "installer_download_performed" event).
  std::function<void(const std::string& ident, const TransferTimings&, const DownloadMetrics&)>
      transferCompleted;
  // The way the transfers of a URL (UTF-8) go, and the log line that says so; empty: direct,
  // with no line.
  std::function<ProxyRoute(const std::string& url)> proxyRoute;
  // Called when a transfer of a download that may continue has learnt (or lost) what it needs for
  // that, before the first byte of the body is written: a caller that keeps partial downloads
  // across runs writes down the new state.
  std::function<void(const PartialDownload&)> partialChanged;
  // Called before each further libcurl attempt while the engine pauses, once a second with the
  // whole seconds still to wait (from the pause's length down to 1).
  std::function<void(int secondsLeft)> retryWait;
  // One try of the system downloader (systemAttempt), writing at most `maxBytes` (0: any number);
  // replaceable for tests.
  std::function<std::int32_t(const std::wstring& url, const std::wstring& target,
                             ProgressCallback progress, std::uint64_t maxBytes)>
      systemAttempt;
  // Writes one UTF-8 line of the diagnostic log naming `file` and `line`, the engine's own source
  // (the installer passes writeLog); null: the engine logs nothing.
  void (*log)(const std::string& message, const char* file, std::uint64_t line) = nullptr;
};
