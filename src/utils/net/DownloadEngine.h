// The download engine: one URL into one local file, with libcurl first (retried, measured) and
// the system downloader as the fallback. Runs on the calling thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/net/DownloadTypes.h"

// The texts of the engine's failures (std::runtime_error::what()): the keys of the installer's
// messages for them, which the installer shows as they stand.
struct BodySink;

inline constexpr const char* kConnectionErrorKey = "ConnectionError";
inline constexpr const char* kDownloadFailedKey = "DownloadFailed";

// The failure of a download: its text is the key of the user's message (kConnectionErrorKey or
// kDownloadFailedKey), and it carries the last libcurl result, which tells the cause apart.
class DownloadFailure : public std::runtime_error {
public:
  DownloadFailure(const char* key, int curlResult) : std::runtime_error(key), curlResult(curlResult) {}
  int curlResult;
};

// The failure of a download whose every answer was refused for its length: libcurl's last one
// announced or brought another length than the caller's, and the system downloader's passed the
// limit. Its text is kDownloadFailedKey, so a caller that does not tell it apart shows that; one
// that does knows that the server holds another file than the one asked for.
class DownloadRefused : public DownloadFailure {
public:
  DownloadRefused() : DownloadFailure(kDownloadFailedKey, 63) {}
};

class DownloadEngine {
public:
  DownloadEngine(DownloadLimits limits, DownloadHooks hooks);

  // Writes the request's URL to its target (whose folder must exist), or where that address fails
  // its attempts, answers with an error or of another length, or keeps stalling, its mirrors in
  // turn (result.source says which delivered; the system downloader comes after the last). The
  // ident names the download in telemetry only. Between libcurl attempts the engine pauses (DownloadLimits::retryPauseMs,
  // doubling; hooks.retryWait counts it down; "Trying again in N ms" logged); an attempt that adds
  // DownloadLimits::productiveAttemptBytes or more to a download that continues costs none of the
  // attempts. libcurl's transfers take the route of hooks.proxyRoute (logged once); a
  // host that libcurl cannot resolve gets no second libcurl attempt but goes to the system
  // downloader, which may know another way there. Returns who delivered the file and the last
  // results; throws DownloadFailure("ConnectionError") when the system downloader finds nothing
  // there, or fails too after libcurl could not resolve the host, and
  // DownloadFailure("DownloadFailed") when every attempt failed otherwise, DownloadRefused when
  // every answer was refused for its length; each with the last libcurl result. A partial file may remain after a failure. No
  // attempt writes more than the request's limit (BodyLimit.h): an answer refused for its length
  // ("Download refused: ..." logged) gets no second libcurl attempt.
  // With a partial state (owned by the caller), the download may continue: the target's first
  // partial->held bytes belong to the file partial describes (a validator and a total needed; a
  // total other than the expected length is given up), and each libcurl attempt asks for the rest
  // (Range, If-Range) of what the target holds; the bar starts from what is held, and the state is
  // kept up to date through every attempt (hooks.partialChanged hears when the file changes or is
  // given up), a refused continuation (416, a range that does not continue the file) starts again
  // at byte 0 at once, without counting as an attempt, and the system downloader writes a file of
  // its own (the request's wholePath, or one beside the target, which replaces the target only
  // when whole), so that a failed fallback keeps what libcurl got. partial->resumed tells whether
  // the file delivered was assembled by continuing.
  DownloadResult download(const DownloadRequest& request);

  // The same for a request of these members.
  DownloadResult downloadFile(const std::wstring& ident, const std::wstring& url,
                              const std::wstring& targetPath, ProgressCallback progress,
                              PartialDownload* partial = nullptr);

  // One libcurl attempt: 0 when the whole file arrived with a 2xx status and reached the target,
  // otherwise a libcurl code (6: host not resolved, 37: target not opened, 78: status outside
  // 2xx, 56: the body was not the length the response announced, or no length was announced,
  // 23: the target did not take every byte (a full disk), 42: the user's close request, 28: too
  // slow, 18: a continued file that still falls short of its total, 33: a continuation the server
  // refused, which gave up the partial state, 63: an answer refused for its length, ...).
  // `proxy` is the proxy for libcurl ("http://host:port"); empty: a direct connection, whatever
  // the environment's proxy variables say.
  int curlAttempt(const DownloadRequest& request, const std::string& proxy = std::string());

  // The same at `url` (the request's url or one of its mirrors).
  int curlAttempt(const DownloadRequest& request, const std::wstring& url,
                  const std::string& proxy);

  // The same for a request of these members.
  int curlAttempt(const std::wstring& ident, const std::wstring& url,
                  const std::wstring& targetPath, ProgressCallback progress,
                  const std::string& proxy = std::string(), PartialDownload* partial = nullptr);

  // Up to the limit of system attempts, each writing at most `maxBytes` (0: any number; an answer
  // past it ends the attempts): returns 0 or the last failure's HRESULT; throws
  // std::runtime_error("ConnectionError") when the downloader reports nothing found or a proxy that
  // asks to sign in.
  std::int32_t systemFallback(const std::wstring& url, const std::wstring& targetPath,
                              ProgressCallback progress, std::uint64_t maxBytes = 0);

private:
  // Writes the UTF-8 `message` to the log through hooks.log, naming the engine's `file` and
  // `line`.
  void log(const std::string& message, const char* file, std::uint64_t line) const;
  // The byte an attempt of `request` continues from: what its target holds when its partial state
  // allows a continuation (logged "Resuming download at N of M bytes"), else 0, the partial state
  // given up ("Starting over: ...") when it held bytes.
  std::uint64_t continuationStart(const DownloadRequest& request);
  // The pause before the next libcurl attempt, the `index`-th in a row: retryPauseMs doubled
  // `index` times, at most retryPauseMaxMs, counted down through hooks.retryWait; the user's close
  // request ends it.
  void pauseBeforeAttempt(int index);
  // Gives `partial` up for the `reason` logged: nothing held, nothing known; tells the hook.
  void startOver(PartialDownload& partial, const std::string& reason);
  // The outcome of the attempt of `request` whose transfer on `curl` ended with libcurl's `code`:
  // a refused length logged, the partial state brought up to date, the completed transfer
  // reported (hooks.transferCompleted) and judged from its final figures in `metrics`.
  int afterTransfer(void* curl, const DownloadRequest& request, BodySink& sink,
                    DownloadMetrics& metrics, int code);
  // Brings the partial state of `sink` up to date after a transfer that ended with libcurl's
  // `code`; returns the attempt's code (33 for a continuation the server refused).
  int afterContinuableTransfer(BodySink& sink, int code);
  // The system downloader at `url` for a download that may continue: into the request's
  // wholePath, or a file beside the target that replaces it only when whole; the partial state is
  // given up then.
  std::int32_t wholeFileFallback(const DownloadRequest& request, const std::wstring& url);
  // libcurl's attempts at `url`, with the pauses between them: the last one's code (0: the file
  // arrived). `another`: a further address remains, to which an address that keeps stalling is
  // given up after two stalls.
  int curlAttempts(const DownloadRequest& request, const std::wstring& url, bool another);
  // Moves the download on to the mirror `url`, the `index`-th address, logging why the address
  // before it was given up ("Switching to mirror N, URL: ..."): bytes held stay (without their
  // validator) where the caller checks the whole file's digest, and start over otherwise.
  void switchAddress(const DownloadRequest& request, const std::wstring& url, std::size_t index,
                     const std::string& reason);
  // The system downloader at each address in turn, until one delivers (its index into
  // result.source); 0, kResourceNotFound when an address found nothing and none delivered, or the
  // last failure's HRESULT.
  std::int32_t systemFallbacks(const DownloadRequest& request,
                               const std::vector<std::wstring>& addresses, DownloadResult& result);
  // Logs an answer of HTTP `status` that failed an attempt; a proxy's 407 (which asks to sign in
  // with the schemes `signIn` offers) is remembered for the download's outcome.
  void noteRefusal(std::int64_t status, const std::string& signIn);

  // Whether a proxy asked the download's libcurl attempts to sign in (HTTP 407): no host was
  // reached, a matter of the connection.
  bool proxyRefused_ = false;

  DownloadLimits limits_;
  DownloadHooks hooks_;
};
