#include "utils/net/DownloadCallbacks.h"

#include <algorithm>
#include <vector>

#include "utils/Clock.h"
#include "utils/Files.h"
#include "utils/StringUtils.h"
#include "utils/net/BodyLimit.h"
#include "utils/net/SocketBuffer.h"

namespace {

// Word 1 and word 3 of a cache header's value ("TCP_HIT from a1-2-3-4.deploy... (...)"); a
// shorter value leaves the missing words empty.
void readWords(const std::string& value, std::string& first, std::string& third) {
  const std::vector<std::string> words = splitString(trimChars(value, " "), " ");
  first = words.empty() ? std::string() : words[0];
  third = words.size() < 3 ? std::string() : words[2];
}

// Whether a Transfer-Encoding value's last coding is "chunked" (the codings are applied in the
// order listed, so only a last "chunked" frames the body).
bool endsInChunked(const std::string& value) {
  const std::vector<std::string> codings = splitString(value, ",");
  return !codings.empty() && toLowerCase(trimChars(codings.back(), " \t")) == "chunked";
}

// Appends the scheme of a Proxy-Authenticate value (its first word: "Basic realm=...") to the
// list `schemes`, at most 8 of them and each at most 32 characters: a proxy's text goes to the log.
void addSignInScheme(const std::string& value, std::string& schemes) {
  const std::vector<std::string> words = splitString(trimChars(value, " \t"), " ");
  if (words.empty() || words[0].empty() || std::count(schemes.begin(), schemes.end(), ',') >= 7) {
    return;
  }
  schemes += (schemes.empty() ? "" : ", ") + words[0].substr(0, 32);
}

// The status of a status line ("HTTP/1.1 206 Partial Content"); 0 when none reads there.
std::int64_t statusOf(const std::string& line) {
  const std::size_t space = line.find(' ');
  if (space == std::string::npos || line.size() < space + 4) {
    return 0;
  }
  std::int64_t status = 0;
  for (std::size_t at = space + 1; at < space + 4; ++at) {
    if (line[at] < '0' || line[at] > '9') {
      return 0;
    }
    status = status * 10 + (line[at] - '0');
  }
  return status;
}

// Takes the plan for the body whose first bytes came; false when the transfer must end.
bool startBody(BodySink& sink) {
  sink.planned = true;
  sink.plan = planBody(*sink.metrics, sink.from, sink.partial ? *sink.partial : PartialDownload());
  if (sink.plan.action == BodyAction::Discard) {
    return true;
  }
  if (sink.plan.action == BodyAction::Restart) {
    return false;
  }
  const DownloadRequest& request = *sink.request;
  sink.refusal =
      refusedLength(*sink.metrics, sink.plan.action == BodyAction::Append ? sink.from : 0,
                    request.expectedBytes, request.maxBytes);
  if (!sink.refusal.empty() || sink.plan.action == BodyAction::Append) {
    return sink.refusal.empty();
  }
  if (sink.from > 0) {
    // The bytes held belong to another file, or the server would not continue them.
    sink.file->reset();
    sink.file->reset(openDownloadTarget(request, false));
  }
  sink.from = 0;
  sink.progress->offset = 0;
  if (sink.partial) {
    *sink.partial = describeWholeFile(*sink.metrics);
    if (sink.hooks->partialChanged) {
      sink.hooks->partialChanged(*sink.partial);
    }
  }
  return static_cast<bool>(*sink.file);
}

} // namespace

std::FILE* openDownloadTarget(const DownloadRequest& request, bool append) {
  if (request.target.open) {
    return request.target.open(append);
  }
  return append ? openFileForAppending(request.targetPath) : openFileForWriting(request.targetPath);
}

std::int64_t downloadTargetSize(const DownloadRequest& request) {
  return request.target.size ? request.target.size() : fileSize(request.targetPath);
}

std::size_t writeBody(char* data, std::size_t size, std::size_t count, void* opaque) {
  auto& sink = *static_cast<BodySink*>(opaque);
  const std::size_t length = size * count;
  if (!sink.planned && !startBody(sink)) {
    return 0;
  }
  if (sink.plan.action == BodyAction::Discard) {
    return length;
  }
  if (sink.plan.action == BodyAction::Restart || !*sink.file) {
    return 0;
  }
  // No byte past the limit reaches the file, whatever the answer announced.
  const std::uint64_t limit = bodyLimit(sink.request->expectedBytes, sink.request->maxBytes);
  const std::uint64_t at = sink.from + sink.written;
  if (at > limit || length > limit - at) {
    sink.refusal = "the answer passes the limit of " + std::to_string(limit) + " bytes";
    return 0;
  }
  const std::size_t wrote = std::fwrite(data, 1, length, sink.file->get());
  sink.written += wrote;
  return wrote;
}

void readResponseHeader(const std::string& line, DownloadMetrics& metrics) {
  if (line.compare(0, 5, "HTTP/") == 0) {
    metrics.chunked = false;
    metrics.proxySignIn.clear();
    metrics.etag.clear();
    metrics.lastModified.clear();
    metrics.contentRange.clear();
    metrics.contentLength = -1;
    metrics.response_code = statusOf(line);
    return;
  }
  // The line end is no part of the value; the value may hold colons of its own (a date).
  const std::string text = trimChars(line, "\r\n");
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos) {
    return;
  }
  const std::string name = toLowerCase(text.substr(0, colon));
  const std::string value = text.substr(colon + 1, 256);
  std::uint64_t length = 0;
  // The cache headers' values are cut at their own first colon, as the telemetry always had them.
  if (name == "x-cache") {
    readWords(value.substr(0, value.find(':')), metrics.x_cache_type, metrics.x_cache);
  } else if (name == "x-cache-remote") {
    readWords(value.substr(0, value.find(':')), metrics.x_cache_remote_type,
              metrics.x_cache_remote);
  } else if (name == "transfer-encoding") {
    metrics.chunked = endsInChunked(value);
  } else if (name == "proxy-authenticate") {
    addSignInScheme(value, metrics.proxySignIn);
  } else if (name == "etag") {
    metrics.etag = value;
  } else if (name == "last-modified") {
    metrics.lastModified = value;
  } else if (name == "content-range") {
    metrics.contentRange = value;
  } else if (name == "content-length") {
    metrics.contentLength = parseDecimal(value, length) ? static_cast<std::int64_t>(length) : -1;
  }
}

std::size_t onHeaderLine(char* line, std::size_t size, std::size_t count, void* metrics) {
  const std::size_t length = size * count;
  readResponseHeader(std::string(line, length), *static_cast<DownloadMetrics*>(metrics));
  return length;
}

int onTransferProgress(void* progress, curl_off_t downloadTotal, curl_off_t downloadNow, curl_off_t,
                       curl_off_t) {
  auto& transfer = *static_cast<TransferProgress*>(progress);
  const DownloadHooks& hooks = *transfer.hooks;
  if (hooks.closeRequested && hooks.closeRequested()) {
    if (hooks.setProgressPercent) {
      hooks.setProgressPercent(0.0f);
    }
    return 1;
  }
  const std::uint32_t now = tickCountMs();
  // Before the headers libcurl reports (0, 0): no total, nothing whole.
  const bool whole = downloadTotal > 0 && downloadTotal == downloadNow;
  // Unsigned difference: the tick counter may wrap between two reports.
  if (now - transfer.lastReportTick < transfer.limits->progressIntervalMs && !whole) {
    return 0;
  }
  transfer.lastReportTick = now;
  if (transfer.callback) {
    const std::uint64_t done = transfer.offset + static_cast<std::uint64_t>(downloadNow);
    const std::uint64_t total = downloadTotal > 0
                                    ? transfer.offset + static_cast<std::uint64_t>(downloadTotal)
                                    : transfer.knownTotal;
    transfer.callback(static_cast<std::uint32_t>(done), static_cast<std::uint32_t>(total));
  }
  return 0;
}

int onSocketOpened(void* limits, curl_socket_t socket, curlsocktype purpose) {
  const int bytes = static_cast<const DownloadLimits*>(limits)->receiveSocketBytes;
  if (purpose == CURLSOCKTYPE_IPCXN && bytes > 0) {
    setSocketReceiveBuffer(socket, bytes);
  }
  return CURL_SOCKOPT_OK;
}
