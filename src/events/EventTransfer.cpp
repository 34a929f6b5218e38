#include "events/EventTransfer.h"

#include "config/BuildInfo.h"
#include "credentials/CredentialStore.h"
#include "utils/net/CurlOptions.h"
#include "utils/net/DownloadCallbacks.h"
#include "utils/net/TransferSetup.h"

namespace {

// The events server's answer is never read.
std::size_t discardResponse(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// "<what><status>", with the schemes of a proxy's 407 ("HTTP status 407, the proxy asks to sign
// in with: Basic").
std::string refusalReason(const char* what, long status, const DownloadMetrics& answer) {
  std::string reason = what + std::to_string(status);
  if (status == 407) {
    reason += ", the proxy asks to sign in";
    reason += answer.proxySignIn.empty() ? std::string() : " with: " + answer.proxySignIn;
  }
  return reason;
}

// Why a transfer that libcurl ended with `code` failed: the proxy's refusal of the tunnel, or the
// code.
std::string failedTransferReason(CURL* curl, CURLcode code, const DownloadMetrics& answer) {
  long connectStatus = 0;
  if (curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
      connectStatus >= 300) {
    return refusalReason("the proxy answered ", connectStatus, answer);
  }
  return "libcurl error " + std::to_string(static_cast<int>(code));
}

// Whether an answer of `status` says the server will never take the event: a 4xx but a proxy's
// sign-in (the network's, not the server's), a time-out and a request to slow down.
bool refusedForGood(long status) {
  return status / 100 == 4 && status != 407 && status != 408 && status != 429;
}

} // namespace

bool setUpEventTransfer(UniqueCurl& transfer, const std::string& url, const std::string& proxy,
                        curl_slist* headers, curl_xferinfo_callback progress, void* progressData,
                        long limitMs, long connectSeconds) {
  transfer.reset(curl_easy_init());
  if (!transfer) {
    return false;
  }
  const std::string userAgent = std::string("QuillmereInstaller/") + BuildInfo::label;
  TransferSetup setup;
  setup.url = url.c_str();
  setup.proxy = proxy.c_str();
  setup.headers = headers;
  setup.userAgent = userAgent.c_str();
  setup.write = &discardResponse;
  setup.progress = progress;
  setup.progressData = progressData;
  setup.totalLimitMs = limitMs;
  setup.connectLimitSeconds = connectSeconds;
  setup.tlsContext = &CredentialStore::installCredentials;
  CurlOptions options(transfer.get());
  setUpTransfer(options, setup);
  return options.code() == CURLE_OK;
}

EventPost postEvent(CURL* transfer, const std::string& body, long limitMs, curl_slist* headers) {
  EventPost post;
  DownloadMetrics answer;
  CurlOptions options(transfer);
  options.set(CURLOPT_POSTFIELDS, body.c_str())
      .set(CURLOPT_TIMEOUT_MS, limitMs)
      .set(CURLOPT_HEADERFUNCTION, &onHeaderLine)
      .set(CURLOPT_HEADERDATA, &answer);
  if (headers != nullptr) {
    options.set(CURLOPT_HTTPHEADER, headers);
  }
  if (options.code() != CURLE_OK) {
    post.code = options.code();
    post.reason = "libcurl error " + std::to_string(static_cast<int>(post.code));
    return post;
  }
  post.code = curl_easy_perform(transfer);
  if (post.code != CURLE_OK) {
    post.reason = failedTransferReason(transfer, post.code, answer);
    return post;
  }
  if (curl_easy_getinfo(transfer, CURLINFO_RESPONSE_CODE, &post.status) != CURLE_OK) {
    post.status = 0;
  }
  if (post.status / 100 == 2) {
    post.outcome = EventPost::Outcome::Taken;
  } else {
    post.outcome =
        refusedForGood(post.status) ? EventPost::Outcome::Refused : EventPost::Outcome::Failed;
    post.reason = refusalReason("HTTP status ", post.status, answer);
  }
  return post;
}
