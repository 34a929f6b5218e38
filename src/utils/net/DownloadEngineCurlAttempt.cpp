#include "utils/net/DownloadEngine.h"

#include <algorithm>

#include "utils/Clock.h"
#include "utils/CurlHandles.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/TextConversion.h"
#include "utils/net/CurlOptions.h"
#include "utils/net/DownloadCallbacks.h"
#include "utils/net/NetworkLibraries.h"
#include "utils/net/TransferSetup.h"

namespace {

// Sets the transfer up through the one set-up, then the download's own options: the response
// headers and the receive buffers. The body goes through the sink's plan and limit. The first
// option the library refuses ends it.
CURLcode setOptions(CURL* curl, const std::string& url, BodySink& sink, DownloadMetrics& metrics,
                    TransferProgress& progress, curl_slist* headers, const DownloadLimits& limits,
                    const std::string& proxy) {
  TransferSetup setup;
  setup.url = url.c_str();
  setup.proxy = proxy.c_str();
  setup.headers = headers;
  setup.write = &writeBody;
  setup.writeData = &sink;
  setup.progress = &onTransferProgress;
  setup.progressData = &progress;
  setup.lowSpeedLimit = limits.lowSpeedLimit;
  setup.lowSpeedTime = limits.lowSpeedTime;
  CurlOptions options(curl);
  setUpTransfer(options, setup);
  options.set(CURLOPT_HEADERFUNCTION, &onHeaderLine).set(CURLOPT_HEADERDATA, &metrics);
  if (limits.receiveBufferBytes > 0) {
    options.set(CURLOPT_BUFFERSIZE, limits.receiveBufferBytes);
  }
  if (limits.receiveSocketBytes > 0) {
    // libcurl passes the data on untouched; the callback only reads it.
    options.set(CURLOPT_SOCKOPTFUNCTION, &onSocketOpened)
        .set(CURLOPT_SOCKOPTDATA, const_cast<DownloadLimits*>(&limits));
  }
  return options.code();
}

// A microsecond figure of the library as milliseconds, when it reports one above 0.
void readMilliseconds(CURL* curl, CURLINFO info, std::int64_t& field) {
  curl_off_t microseconds = 0;
  if (curl_easy_getinfo(curl, info, &microseconds) == CURLE_OK && microseconds > 0) {
    field = static_cast<std::int64_t>(microseconds) / 1000;
  }
}

// The measures of a completed transfer, in the order the library is asked for them.
TransferTimings readTimings(CURL* curl, DownloadMetrics& metrics) {
  TransferTimings timings;
  readMilliseconds(curl, CURLINFO_TOTAL_TIME_T, timings.download_time);
  curl_off_t speed = 0;
  if (curl_easy_getinfo(curl, CURLINFO_SPEED_DOWNLOAD_T, &speed) == CURLE_OK && speed > 0) {
    timings.download_speed = static_cast<std::int64_t>(speed);
  }
  readMilliseconds(curl, CURLINFO_NAMELOOKUP_TIME_T, timings.lookup_time);
  readMilliseconds(curl, CURLINFO_CONNECT_TIME_T, timings.connect_time);
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status > 0) {
    metrics.response_code = status;
  }
  return timings;
}

// Whether the library received the whole body: a chunked body's last chunk came (libcurl completes
// no chunked transfer without it), or as many bytes as the response announced. A body that only
// the connection's close ended cannot tell, so it never counts as whole.
bool receivedWholeBody(CURL* curl, const DownloadMetrics& metrics) {
  if (metrics.chunked) {
    return true;
  }
  curl_off_t received = -1;
  curl_off_t announced = -1;
  return curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &received) == CURLE_OK &&
         curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
         announced >= 0 && received == announced;
}

// The outcome of a transfer that the library completed, judged from its final figures once it
// has ended (never from the throttled progress reports, which depend on timing).
// A download that may continue (`partial` not null) must also hold its whole file: an answer that
// was whole but left the file short of its total is a partial file.
int completedTransferResult(CURL* curl, const DownloadMetrics& metrics, bool fileClosed,
                            const PartialDownload* partial) {
  // A redirect or an error status is a failed attempt all the same.
  if (metrics.response_code < 200 || metrics.response_code > 299) {
    return CURLE_REMOTE_FILE_NOT_FOUND;
  }
  // The file did not take the last bytes: it must not be passed on.
  if (!fileClosed) {
    return CURLE_WRITE_ERROR;
  }
  if (!receivedWholeBody(curl, metrics)) {
    return CURLE_RECV_ERROR;
  }
  const bool shortOfTotal = partial && partial->total > 0 && partial->held != partial->total;
  return shortOfTotal ? CURLE_PARTIAL_FILE : CURLE_OK;
}

// The status with which a proxy refused the tunnel of an https:// URL; 0 when none did.
long refusedTunnelStatus(CURL* curl) {
  long status = 0;
  return curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &status) == CURLE_OK && status >= 300
             ? status
             : 0;
}

// The request headers of an attempt: the cache headers' request, and for a continuation the range
// from `from` on, valid only while the file is still the one `validator` names.
UniqueCurlList requestHeaders(std::uint64_t from, const std::string& validator) {
  // The content delivery network answers this with its cache headers.
  UniqueCurlList headers(
      curl_slist_append(nullptr, "Pragma:akamai-x-cache-on, akamai-x-cache-remote-on"));
  if (headers && from > 0) {
    const std::string range = "Range: bytes=" + std::to_string(from) + "-";
    const std::string ifRange = "If-Range: " + validator;
    // Without a validator (bytes of another address, whose digest is checked at the end) the range
    // alone: its answer must still name the same total.
    if (!curl_slist_append(headers.get(), range.c_str()) ||
        (!validator.empty() && !curl_slist_append(headers.get(), ifRange.c_str()))) {
      headers.reset();
    }
  }
  return headers;
}

} // namespace

std::uint64_t DownloadEngine::continuationStart(const DownloadRequest& request) {
  PartialDownload& partial = *request.partial;
  if (partial.held == 0) {
    return 0;
  }
  // What the target holds is what counts: a run that was ended early may have written more than
  // it noted, and someone may have shortened the file.
  const std::int64_t size = downloadTargetSize(request);
  std::string reason;
  if ((partial.validator.empty() && !request.digestChecked) || partial.total == 0) {
    reason = "the server named no validator for the file";
  } else if (request.expectedBytes >= 0 &&
             partial.total != static_cast<std::uint64_t>(request.expectedBytes)) {
    reason = "the partial file's total is not the " + std::to_string(request.expectedBytes) +
             " bytes expected";
  } else if (size <= 0 || static_cast<std::uint64_t>(size) >= partial.total) {
    reason = "the partial file is not part of the file";
  }
  if (!reason.empty()) {
    startOver(partial, reason);
    return 0;
  }
  partial.held = static_cast<std::uint64_t>(size);
  log("Resuming download at " + std::to_string(partial.held) + " of " +
          std::to_string(partial.total) + " bytes",
      __FILE__, __LINE__);
  return partial.held;
}

void DownloadEngine::startOver(PartialDownload& partial, const std::string& reason) {
  log("Starting over: " + reason, __FILE__, __LINE__);
  partial = PartialDownload();
  if (hooks_.partialChanged) {
    hooks_.partialChanged(partial);
  }
}

int DownloadEngine::curlAttempt(const std::wstring& ident, const std::wstring& url,
                                const std::wstring& targetPath, ProgressCallback progress,
                                const std::string& proxy, PartialDownload* partial) {
  DownloadRequest request;
  request.ident = ident;
  request.url = url;
  request.targetPath = targetPath;
  request.progress = std::move(progress);
  request.partial = partial;
  return curlAttempt(request, proxy);
}

int DownloadEngine::curlAttempt(const DownloadRequest& request, const std::string& proxy) {
  return curlAttempt(request, request.url, proxy);
}

int DownloadEngine::curlAttempt(const DownloadRequest& request, const std::wstring& url,
                                const std::string& proxy) {
  if (!startTransferLibrary()) {
    return CURLE_FAILED_INIT;
  }
  const UniqueCurl curl(curl_easy_init());
  if (!curl) {
    return CURLE_FAILED_INIT;
  }
  DownloadMetrics metrics;
  TransferProgress transfer{tickCountMs(), request.progress, &limits_, &hooks_};
  PartialDownload* const partial = request.partial;
  const std::uint64_t from = partial ? continuationStart(request) : 0;
  transfer.offset = from;
  transfer.knownTotal =
      from > 0 ? partial->total
               : static_cast<std::uint64_t>(std::max<std::int64_t>(request.expectedBytes, 0));
  if (from > 0 && request.progress) {
    // The bar starts where the kept bytes end, before the server says anything.
    request.progress(static_cast<std::uint32_t>(from), static_cast<std::uint32_t>(partial->total));
  }
  const UniqueCurlList headers(requestHeaders(from, partial ? partial->validator : std::string()));
  UniqueFile file(openDownloadTarget(request, from > 0));
  if (!file) {
    return CURLE_FILE_COULDNT_READ_FILE;
  }
  BodySink sink{&file, &request, &metrics, &transfer, partial, &hooks_, from};
  CURLcode code = setOptions(curl.get(), toUtf8(url), sink, metrics, transfer,
                             headers.get(), limits_, proxy);
  if (code == CURLE_OK) {
    code = curl_easy_perform(curl.get());
  }
  return afterTransfer(curl.get(), request, sink, metrics, code);
}

int DownloadEngine::afterTransfer(void* handle, const DownloadRequest& request, BodySink& sink,
                                  DownloadMetrics& metrics, int code) {
  CURL* const curl = static_cast<CURL*>(handle);
  if (!sink.refusal.empty()) {
    log("Download refused: " + sink.refusal, __FILE__, __LINE__);
    code = CURLE_FILESIZE_EXCEEDED;
  }
  if (request.partial) {
    code = afterContinuableTransfer(sink, code);
  }
  if (code != CURLE_OK) {
    if (const long status = refusedTunnelStatus(curl)) {
      noteRefusal(status, metrics.proxySignIn);
    }
    return code;
  }
  const TransferTimings timings = readTimings(curl, metrics);
  if (hooks_.transferCompleted) {
    hooks_.transferCompleted(toUtf8(request.ident), timings, metrics);
  }
  const bool fileClosed = closeWrittenFile(*sink.file);
  int result = completedTransferResult(curl, metrics, fileClosed, request.partial);
  if (result == CURLE_REMOTE_FILE_NOT_FOUND) {
    noteRefusal(metrics.response_code, metrics.proxySignIn);
  }
  // A whole answer that leaves the file of another length than the caller's (an empty body with
  // 200, say, whose first byte never came to be judged) is no download of it.
  const std::uint64_t held = sink.from + sink.written;
  if (result == CURLE_OK && request.expectedBytes >= 0 &&
      held != static_cast<std::uint64_t>(request.expectedBytes)) {
    log("Download refused: the answer brought " + std::to_string(held) + " bytes, not the " +
            std::to_string(request.expectedBytes) + " expected",
        __FILE__, __LINE__);
    result = CURLE_FILESIZE_EXCEEDED;
  }
  return result;
}

int DownloadEngine::afterContinuableTransfer(BodySink& sink, int code) {
  PartialDownload& partial = *sink.partial;
  if (sink.plan.action == BodyAction::Restart) {
    startOver(partial, sink.plan.reason);
    return CURLE_RANGE_ERROR;
  }
  if (sink.plan.action == BodyAction::Replace && !sink.plan.reason.empty()) {
    log("Starting over: " + sink.plan.reason, __FILE__, __LINE__);
  }
  if (code == CURLE_FILESIZE_EXCEEDED) {
    // Nothing of the refused answer was written: the target holds what it held.
    return code;
  }
  if (sink.from > 0 && sink.metrics->response_code == 416) {
    startOver(partial, "the server refused the range (HTTP 416)");
    return CURLE_RANGE_ERROR;
  }
  // Bytes of an error answer were never written: the target still holds what it held.
  if (sink.plan.action != BodyAction::Discard) {
    partial.held = sink.from + sink.written;
  }
  if (code == CURLE_OK && sink.from > 0) {
    partial.resumed = true;
  }
  return code;
}
