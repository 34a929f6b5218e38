// The callbacks the download engine hands to libcurl, and the records they work on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <curl/curl.h>

#include "utils/FileHandles.h"
#include "utils/net/DownloadTypes.h"
#include "utils/net/ResumePlan.h"

// The per-attempt state of the progress callback. It governs only what is shown: whether the
// whole file arrived is judged from the transfer's final figures once it has ended.
struct TransferProgress {
  // The millisecond tick (tickCountMs) of the last report passed on, or of the attempt's start.
  std::uint32_t lastReportTick = 0;
  ProgressCallback callback;
  const DownloadLimits* limits = nullptr; // for the interval between reports
  const DownloadHooks* hooks = nullptr;   // for the close request and the bar
  // Bytes of the file that the target held before this transfer's body, added to the reports so
  // that the bar continues where it was (0 for a transfer of the whole file).
  std::uint64_t offset = 0;
  // The file's whole length as known before the answer tells it (a continued file's total, the
  // length the caller expects); reported while libcurl knows no total. 0: not known.
  std::uint64_t knownTotal = 0;
};

// Where the body of a transfer goes (writeBody's data): the target, the plan that the body's first
// bytes take from the answer (ResumePlan.h), and the limit of what may be written (BodyLimit.h).
struct BodySink {
  UniqueFile* file = nullptr;               // the open target, positioned at its end
  const DownloadRequest* request = nullptr; // to open the target anew, and its limits
  const DownloadMetrics* metrics = nullptr; // the answer's status and headers
  TransferProgress* progress = nullptr;     // its offset follows the plan
  PartialDownload* partial = nullptr;       // what the target holds (null: a plain download)
  const DownloadHooks* hooks = nullptr;     // partialChanged, told about a whole file
  std::uint64_t from = 0; // the first byte the request asked for (0: the whole file)
  bool planned = false;   // whether the body's first bytes came and took the plan
  BodyPlan plan{};
  std::uint64_t written = 0; // body bytes this transfer wrote to the target
  // Why the answer was refused for its length (announced, or reached); empty while it was not.
  std::string refusal{};
};

// Opens the target of `request` for writing bytes, through its TargetAccess where it has one:
// emptied, or with `append` to append to. Null on failure; the caller owns the stream.
std::FILE* openDownloadTarget(const DownloadRequest& request, bool append);

// The target's length in bytes, through the request's TargetAccess where it has one; -1 when it
// is missing or no regular file.
std::int64_t downloadTargetSize(const DownloadRequest& request);

// libcurl's write callback (`sink` is the BodySink): at the body's first bytes takes the plan and
// checks the length the answer announces against the request's limit; writes the bytes of an
// appended or whole file to the target (opened anew, emptied, when a whole file follows bytes held
// before: the partial and the progress offset then start again at 0, and hooks.partialChanged
// hears of it), skips an error answer's body, and returns 0, which ends the transfer with a write
// error, for a 206 that does not continue the file, a target that cannot be opened anew, or an
// answer refused for its length (sink.refusal says why: announced, or reached by these bytes).
// Otherwise returns what fwrite wrote.
std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* sink);

// libcurl's header callback: reads the response's status and the "x-cache", "x-cache-remote",
// "transfer-encoding", "proxy-authenticate", "etag", "last-modified", "content-range" and
// "content-length" headers into the DownloadMetrics `metrics`; always returns the whole length so
// the transfer goes on.
std::size_t onHeaderLine(char* line, std::size_t size, std::size_t count, void* metrics);

// The header parser behind onHeaderLine, for one line (with or without its CR LF). A status line
// ("HTTP/...") begins a new response (after a redirect or a proxy's answer, say): it sets
// response_code (0 when it reads no status) and forgets what the earlier response's headers said.
// A header's value is everything after its first colon (the cache headers' cut at their own
// first colon too).
void readResponseHeader(const std::string& line, DownloadMetrics& metrics);

// libcurl's progress callback (`progress` is the TransferProgress). Returns 1, which aborts the
// transfer, when the user asked to close the window; otherwise passes the report on to the
// callback at most once per interval, or at once when a known total is reached, and returns 0.
// While libcurl knows no total (before the headers, or for a body of no announced length) the
// report carries the TransferProgress's knownTotal.
int onTransferProgress(void* progress, curl_off_t downloadTotal, curl_off_t downloadNow,
                       curl_off_t uploadTotal, curl_off_t uploadNow);

// libcurl's socket option callback (`limits` is the engine's DownloadLimits): gives a new
// connection's socket the receive buffer of DownloadLimits::receiveSocketBytes (none when 0).
// Always returns CURL_SOCKOPT_OK: a size the system refuses is no reason to fail the download.
int onSocketOpened(void* limits, curl_socket_t socket, curlsocktype purpose);
