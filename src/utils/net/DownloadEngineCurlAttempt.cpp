#include "utils/net/DownloadEngine.h"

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
// headers and the receive buffers. The first option the library refuses ends it.
CURLcode setOptions(CURL* curl, const std::string& url, std::FILE* file, DownloadMetrics& metrics,
                    TransferProgress& progress, curl_slist* headers, const DownloadLimits& limits,
                    const std::string& proxy) {
  TransferSetup setup;
  setup.url = url.c_str();
  setup.proxy = proxy.c_str();
  setup.headers = headers;
  setup.write = &writeToFile;
  setup.writeData = file;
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
int completedTransferResult(CURL* curl, const DownloadMetrics& metrics, bool fileClosed) {
  // A redirect or an error status is a failed attempt all the same.
  if (metrics.response_code < 200 || metrics.response_code > 299) {
    return CURLE_REMOTE_FILE_NOT_FOUND;
  }
  // The file did not take the last bytes: it must not be passed on.
  if (!fileClosed) {
    return CURLE_WRITE_ERROR;
  }
  return receivedWholeBody(curl, metrics) ? CURLE_OK : CURLE_RECV_ERROR;
}

} // namespace

int DownloadEngine::curlAttempt(const std::wstring& ident, const std::wstring& url,
                                const std::wstring& targetPath, ProgressCallback progress,
                                const std::string& proxy) {
  if (!startTransferLibrary()) {
    return CURLE_FAILED_INIT;
  }
  const UniqueCurl curl(curl_easy_init());
  if (!curl) {
    return CURLE_FAILED_INIT;
  }
  DownloadMetrics metrics;
  TransferProgress transfer{tickCountMs(), std::move(progress), &limits_, &hooks_};
  // The content delivery network answers this with its cache headers.
  const UniqueCurlList headers(
      curl_slist_append(nullptr, "Pragma:akamai-x-cache-on, akamai-x-cache-remote-on"));
  UniqueFile file(openFileForWriting(targetPath));
  if (!file) {
    return CURLE_FILE_COULDNT_READ_FILE;
  }
  CURLcode code = setOptions(curl.get(), toUtf8(url), file.get(), metrics, transfer, headers.get(),
                             limits_, proxy);
  if (code == CURLE_OK) {
    code = curl_easy_perform(curl.get());
  }
  if (code != CURLE_OK) {
    // A proxy that refused the tunnel of an https:// URL.
    long connectStatus = 0;
    if (curl_easy_getinfo(curl.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
        connectStatus >= 300) {
      noteRefusal(connectStatus, metrics.proxySignIn);
    }
    return code;
  }
  const TransferTimings timings = readTimings(curl.get(), metrics);
  if (hooks_.transferCompleted) {
    hooks_.transferCompleted(toUtf8(ident), timings, metrics);
  }
  const bool fileClosed = closeWrittenFile(file);
  const int result = completedTransferResult(curl.get(), metrics, fileClosed);
  if (result == CURLE_REMOTE_FILE_NOT_FOUND) {
    noteRefusal(metrics.response_code, metrics.proxySignIn);
  }
  return result;
}
