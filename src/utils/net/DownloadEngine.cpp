#include "utils/net/DownloadEngine.h"

#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <utility>

#include <curl/curl.h>

#include "utils/Files.h"
#include "utils/TextConversion.h"
#include "utils/net/BodyLimit.h"
#include "utils/net/SystemDownload.h"

DownloadEngine::DownloadEngine(DownloadLimits limits, DownloadHooks hooks)
    : limits_(limits), hooks_(std::move(hooks)) {}

void DownloadEngine::log(const std::string& message, const char* file, std::uint64_t line) const {
  if (hooks_.log) {
    hooks_.log(message, file, line);
  }
}

void DownloadEngine::noteRefusal(std::int64_t status, const std::string& signIn) {
  std::string line = "The download was answered with HTTP status " + std::to_string(status);
  if (status == 407) {
    proxyRefused_ = true;
    line += " by the proxy, which asks to sign in";
    line += signIn.empty() ? std::string() : " with: " + signIn;
  }
  log(line, __FILE__, __LINE__);
}

DownloadResult DownloadEngine::downloadFile(const std::wstring& ident, const std::wstring& url,
                                            const std::wstring& targetPath,
                                            ProgressCallback progress, PartialDownload* partial) {
  DownloadRequest request;
  request.ident = ident;
  request.url = url;
  request.targetPath = targetPath;
  request.progress = std::move(progress);
  request.partial = partial;
  return download(request);
}

namespace {

// Why libcurl's attempts at an address ended with `code`, for the log line of the switch.
std::string giveUpReason(int code) {
  switch (code) {
  case CURLE_COULDNT_RESOLVE_HOST:
    return "its host name does not resolve";
  case CURLE_REMOTE_FILE_NOT_FOUND:
    return "it answered with an error status";
  case CURLE_FILESIZE_EXCEEDED:
    return "its answer is not of the file's length";
  case CURLE_OPERATION_TIMEDOUT:
    return "it keeps stalling";
  default:
    return "its attempts failed (libcurl error " + std::to_string(code) + ")";
  }
}

} // namespace

DownloadResult DownloadEngine::download(const DownloadRequest& request) {
  log(toUtf8Lenient(L"Downloading " + request.url + L" to " + request.targetPath), __FILE__,
      __LINE__);
  std::vector<std::wstring> addresses = request.mirrors;
  addresses.insert(addresses.begin(), request.url);
  DownloadResult result;
  proxyRefused_ = false;
  for (std::size_t index = 0; index < addresses.size(); ++index) {
    if (index > 0) {
      switchAddress(request, addresses[index], index, giveUpReason(result.curl_result));
    }
    result.curl_result = curlAttempts(request, addresses[index], index + 1 < addresses.size());
    if (result.curl_result == CURLE_OK) {
      result.source = static_cast<std::int32_t>(index);
      return result;
    }
  }
  result.download_method = L"windows";
  const std::int32_t fallback = systemFallbacks(request, addresses, result);
  if (fallback != 0) {
    if (result.curl_result == CURLE_FILESIZE_EXCEEDED && fallback == kDownloadTooLong) {
      throw DownloadRefused();
    }
    // Neither downloader reached the host (a name that does not resolve, a proxy that asks to
    // sign in, nothing found there): a matter of the connection, not of the download.
    const bool unreached = result.curl_result == CURLE_COULDNT_RESOLVE_HOST || proxyRefused_ ||
                           fallback == kResourceNotFound;
    throw DownloadFailure(unreached ? kConnectionErrorKey : kDownloadFailedKey,
                          result.curl_result);
  }
  result.windows_result = 0;
  return result;
}

int DownloadEngine::curlAttempts(const DownloadRequest& request, const std::wstring& url,
                                 bool another) {
  ProxyRoute route;
  if (hooks_.proxyRoute) {
    route = hooks_.proxyRoute(toUtf8Lenient(url));
    log(route.logLine, __FILE__, __LINE__);
  }
  bool restarted = false;
  int failures = 0;
  int pauses = 0;
  int stalls = 0;
  int code = CURLE_OK;
  std::uint64_t held = request.partial ? request.partial->held : 0;
  while (failures < limits_.curlAttempts) {
    code = curlAttempt(request, url, route.proxy);
    if (code == CURLE_OK) {
      return code;
    }
    // A refused continuation starts again at byte 0 at once; it costs no attempt, once.
    if (code == CURLE_RANGE_ERROR && !restarted) {
      restarted = true;
      continue;
    }
    // A host that does not resolve here may still be reachable by the system downloader (through
    // a proxy found by automatic configuration, say), or the next address; another libcurl
    // attempt would not resolve it either, nor would the same answer come in another length. An
    // address that keeps stalling while another is there is given up after two stalls.
    stalls = code == CURLE_OPERATION_TIMEDOUT ? stalls + 1 : 0;
    if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_FILE_COULDNT_READ_FILE ||
        code == CURLE_REMOTE_FILE_NOT_FOUND || code == CURLE_FILESIZE_EXCEEDED ||
        (another && stalls >= 2)) {
      break;
    }
    // An attempt that moved the file on costs nothing, and the pauses start again at the shortest:
    // only bytes that the next attempt continues count (a file without a validator starts over).
    const bool continues =
        request.partial && (!request.partial->validator.empty() || request.digestChecked);
    const std::uint64_t now = continues ? request.partial->held : 0;
    if (now >= held + limits_.productiveAttemptBytes) {
      pauses = 0;
    } else {
      ++failures;
    }
    held = now > held ? now : held;
    if (failures < limits_.curlAttempts) {
      pauseBeforeAttempt(pauses++);
    }
  }
  return code;
}

void DownloadEngine::switchAddress(const DownloadRequest& request, const std::wstring& url,
                                   std::size_t index, const std::string& reason) {
  log("Switching to mirror " + std::to_string(index) + ", " + toUtf8Lenient(url) +
          ": the address before it failed: " + reason,
      __FILE__, __LINE__);
  PartialDownload* const partial = request.partial;
  if (!partial || partial->held == 0) {
    return;
  }
  if (!request.digestChecked) {
    startOver(*partial, "another address starts the file anew (no SHA-256 digest to check)");
    return;
  }
  // Its bytes are the file's as far as the digest at the end tells; this address's own validator
  // is not known yet.
  partial->validator.clear();
}

std::int32_t DownloadEngine::systemFallbacks(const DownloadRequest& request,
                                             const std::vector<std::wstring>& addresses,
                                             DownloadResult& result) {
  std::int32_t fallback = kDownloadFailure;
  bool notFound = false;
  for (std::size_t index = 0; index < addresses.size(); ++index) {
    try {
      fallback = request.partial
                     ? wholeFileFallback(request, addresses[index])
                     : systemFallback(addresses[index], request.targetPath, request.progress,
                                      bodyLimit(request.expectedBytes, request.maxBytes));
    } catch (const std::runtime_error&) {
      // The system downloader found nothing there, or its proxy asks to sign in.
      notFound = true;
      continue;
    }
    if (fallback == 0) {
      result.source = static_cast<std::int32_t>(index);
      return 0;
    }
  }
  return notFound && fallback != kDownloadTooLong ? kResourceNotFound : fallback;
}

void DownloadEngine::pauseBeforeAttempt(int index) {
  std::uint64_t pause = limits_.retryPauseMs;
  for (int i = 0; i < index && pause < limits_.retryPauseMaxMs; ++i) {
    pause *= 2;
  }
  pause = pause < limits_.retryPauseMaxMs ? pause : limits_.retryPauseMaxMs;
  if (pause == 0) {
    return;
  }
  log("Trying again in " + std::to_string(pause) + " ms", __FILE__, __LINE__);
  // In steps of a tenth of a second, so that the user's close request ends the wait.
  for (std::uint64_t waited = 0; waited < pause; waited += 100) {
    if (hooks_.closeRequested && hooks_.closeRequested()) {
      return;
    }
    if (waited % 1000 == 0 && hooks_.retryWait) {
      hooks_.retryWait(static_cast<int>((pause - waited + 999) / 1000));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pause - waited < 100 ? pause - waited : 100));
  }
}

std::int32_t DownloadEngine::systemFallback(const std::wstring& url, const std::wstring& targetPath,
                                            ProgressCallback progress, std::uint64_t maxBytes) {
  log(toUtf8Lenient(L"Downloading " + url + L" with fallback system to " + targetPath), __FILE__,
      __LINE__);
  // The system downloader takes a number of bytes; no limit at all is the same as none.
  const std::uint64_t cap = maxBytes == std::numeric_limits<std::uint64_t>::max() ? 0 : maxBytes;
  std::int32_t result = kDownloadFailure;
  for (int attempt = 1; attempt <= limits_.systemAttempts; ++attempt) {
    result = hooks_.systemAttempt ? hooks_.systemAttempt(url, targetPath, progress, cap)
                                  : systemAttempt(url, targetPath, progress, cap);
    if (result == 0) {
      return 0;
    }
    if (result == kSignInRequired) {
      log("The system downloader's proxy asks to sign in", __FILE__, __LINE__);
    }
    if (result == kResourceNotFound || result == kObjectNotFound || result == kSignInRequired) {
      throw std::runtime_error(kConnectionErrorKey);
    }
    if (result == kDownloadTooLong) {
      log("The system downloader's answer passes the limit of bytes", __FILE__, __LINE__);
      break;
    }
  }
  return result;
}

std::int32_t DownloadEngine::wholeFileFallback(const DownloadRequest& request,
                                               const std::wstring& url) {
  const bool beside = request.wholePath.empty();
  const std::wstring wholePath = beside ? request.targetPath + L".whole" : request.wholePath;
  std::int32_t result = kDownloadFailure;
  try {
    result = systemFallback(url, wholePath, request.progress,
                            bodyLimit(request.expectedBytes, request.maxBytes));
  } catch (...) {
    deleteFile(wholePath);
    throw;
  }
  if (result == 0 && beside && !replaceFile(wholePath, request.targetPath)) {
    log("The system downloader's file could not replace the partial one", __FILE__, __LINE__);
    result = kDownloadFailure;
  }
  if (result != 0 || beside) {
    deleteFile(wholePath);
  }
  if (result == 0) {
    *request.partial = PartialDownload();
    if (hooks_.partialChanged) {
      hooks_.partialChanged(*request.partial);
    }
  }
  return result;
}
