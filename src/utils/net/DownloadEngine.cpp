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

DownloadResult DownloadEngine::download(const DownloadRequest& request) {
  log(toUtf8Lenient(L"Downloading " + request.url + L" to " + request.targetPath), __FILE__,
      __LINE__);
  ProxyRoute route;
  if (hooks_.proxyRoute) {
    route = hooks_.proxyRoute(toUtf8Lenient(request.url));
    log(route.logLine, __FILE__, __LINE__);
  }
  DownloadResult result;
  proxyRefused_ = false;
  bool restarted = false;
  int failures = 0;
  int pauses = 0;
  std::uint64_t held = request.partial ? request.partial->held : 0;
  while (failures < limits_.curlAttempts) {
    result.curl_result = curlAttempt(request, route.proxy);
    if (result.curl_result == CURLE_OK) {
      return result;
    }
    // A refused continuation starts again at byte 0 at once; it costs no attempt, once.
    if (result.curl_result == CURLE_RANGE_ERROR && !restarted) {
      restarted = true;
      continue;
    }
    // A host that does not resolve here may still be reachable by the system downloader (through
    // a proxy found by automatic configuration, say); another libcurl attempt would not resolve
    // it either, nor would the same answer come in another length.
    if (result.curl_result == CURLE_COULDNT_RESOLVE_HOST ||
        result.curl_result == CURLE_FILE_COULDNT_READ_FILE ||
        result.curl_result == CURLE_REMOTE_FILE_NOT_FOUND ||
        result.curl_result == CURLE_FILESIZE_EXCEEDED) {
      break;
    }
    // An attempt that moved the file on costs nothing, and the pauses start again at the shortest:
    // only bytes that the next attempt continues count (a file without a validator starts over).
    const bool continues = request.partial && !request.partial->validator.empty();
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
  result.download_method = L"windows";
  std::int32_t fallback = kDownloadFailure;
  try {
    fallback = request.partial
                   ? wholeFileFallback(request)
                   : systemFallback(request.url, request.targetPath, request.progress,
                                    bodyLimit(request.expectedBytes, request.maxBytes));
  } catch (const std::runtime_error&) {
    // The system downloader found nothing there, or its proxy asks to sign in.
    throw DownloadFailure(kConnectionErrorKey, result.curl_result);
  }
  if (fallback != 0) {
    if (result.curl_result == CURLE_FILESIZE_EXCEEDED && fallback == kDownloadTooLong) {
      throw DownloadRefused();
    }
    // Neither downloader reached the host (a name that does not resolve, a proxy that asks to
    // sign in): a matter of the connection, not of the download.
    const bool unreached = result.curl_result == CURLE_COULDNT_RESOLVE_HOST || proxyRefused_;
    throw DownloadFailure(unreached ? kConnectionErrorKey : kDownloadFailedKey,
                          result.curl_result);
  }
  result.windows_result = 0;
  return result;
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

std::int32_t DownloadEngine::wholeFileFallback(const DownloadRequest& request) {
  const bool beside = request.wholePath.empty();
  const std::wstring wholePath = beside ? request.targetPath + L".whole" : request.wholePath;
  std::int32_t result = kDownloadFailure;
  try {
    result = systemFallback(request.url, wholePath, request.progress,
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
