#include "utils/net/DownloadEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"
#include "utils/net/SystemDownload.h"

namespace {

// The installer's limits without the pauses between attempts.
DownloadLimits unpausedLimits() {
  DownloadLimits limits;
  limits.retryPauseMs = 0;
  return limits;
}

// The engine with a scripted system downloader: each system attempt takes the next result.
class DownloadEngineTest : public IsolatedTest {
protected:
  DownloadEngine engine(std::vector<std::int32_t> systemResults) {
    results = std::move(systemResults);
    DownloadHooks hooks;
    hooks.systemAttempt = [this](const std::wstring&, const std::wstring&, ProgressCallback,
                                 std::uint64_t) { return results.at(systemCalls++); };
    hooks.transferCompleted = [this](const std::string&, const TransferTimings&,
                                     const DownloadMetrics&) { ++events; };
    return DownloadEngine(unpausedLimits(), hooks);
  }
  std::wstring target() const { return joinPath(wideFolder(), L"file.bin"); }

  std::vector<std::int32_t> results;
  std::size_t systemCalls = 0;
  int events = 0;
};

std::string failure(DownloadEngine& engine, const std::wstring& url, const std::wstring& target) {
  try {
    engine.downloadFile(L"test", url, target, {});
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "no failure";
}

// What the engine logged, through a hook that is a plain function.
std::vector<std::string> loggedLines;

// Nothing listens on port 9 of the loopback address: every libcurl attempt fails to connect.
const wchar_t* const kRefused = L"http://127.0.0.1:9/file.bin";

// A host that libcurl cannot resolve gets no second libcurl attempt: the system downloader, which
// may know another way there, takes over. When it cannot reach the host either, that is a
// connection error, whatever it reported.
TEST_F(DownloadEngineTest, AnUnresolvableHostIsLeftToTheSystemDownloader) {
  const std::wstring unresolvable = L"http://no-such-host.invalid/file.bin";
  DownloadEngine delivering = engine({0});
  const DownloadResult result = delivering.downloadFile(L"test", unresolvable, target(), {});
  EXPECT_EQ(result.curl_result, 6); // CURLE_COULDNT_RESOLVE_HOST
  EXPECT_EQ(result.download_method, L"windows");
  EXPECT_EQ(systemCalls, 1u);
  EXPECT_EQ(events, 0);
  // (system results, system attempts made)
  const std::pair<std::vector<std::int32_t>, std::size_t> unreachable[] = {
      {{kResourceNotFound}, 1u},
      {std::vector<std::int32_t>(5, kDownloadFailure), 5u},
  };
  for (const auto& [results, attempts] : unreachable) {
    systemCalls = 0;
    DownloadEngine subject = engine(results);
    EXPECT_EQ(failure(subject, unresolvable, target()), "ConnectionError");
    EXPECT_EQ(systemCalls, attempts);
  }
}

// A proxy that asks to sign in (the installer has no credentials for it) reaches no host: libcurl
// gets its 407 once, the system downloader is tried, and when that is refused too, or stores
// nothing, the download ends as a connection error. The log names the status and the schemes the
// proxy offered.
TEST_F(DownloadEngineTest, AProxyThatAsksToSignInIsAConnectionError) {
  TestHttpServer proxy({"HTTP/1.1 407 Proxy Authentication Required\r\n"
                        "Proxy-Authenticate: Negotiate\r\n"
                        "Proxy-Authenticate: Basic realm=\"office\"\r\nContent-Length: 13\r\n",
                        "access denied"});
  ASSERT_TRUE(proxy.listening());
  const std::string address = proxy.proxyUrl();
  loggedLines.clear();
  const std::pair<std::vector<std::int32_t>, std::size_t> cases[] = {
      {{kSignInRequired}, 1u},                              // refused at once: no second attempt
      {std::vector<std::int32_t>(5, kDownloadFailure), 5u}, // every attempt failed otherwise
  };
  for (const auto& [systemResults, attempts] : cases) {
    results = systemResults;
    systemCalls = 0;
    DownloadHooks hooks;
    hooks.systemAttempt = [this](const std::wstring&, const std::wstring&, ProgressCallback,
                                 std::uint64_t) { return results.at(systemCalls++); };
    hooks.proxyRoute = [&address](const std::string&) { return ProxyRoute{address, ""}; };
    hooks.log = [](const std::string& line, const char*, std::uint64_t) {
      loggedLines.push_back(line);
    };
    DownloadEngine subject(unpausedLimits(), hooks);
    EXPECT_EQ(failure(subject, L"http://downloads.example/file.bin", target()), "ConnectionError");
    EXPECT_EQ(systemCalls, attempts);
  }
  const std::string refusal = "The download was answered with HTTP status 407 by the proxy, "
                              "which asks to sign in with: Negotiate, Basic";
  EXPECT_EQ(std::count(loggedLines.begin(), loggedLines.end(), refusal), 2);
  EXPECT_EQ(std::count(loggedLines.begin(), loggedLines.end(),
                       "The system downloader's proxy asks to sign in"),
            1);
  // A server's own refusal stays what it was: a failed download once both downloaders fail.
  TestHttpServer server({"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n", ""});
  ASSERT_TRUE(server.listening());
  systemCalls = 0;
  DownloadEngine subject = engine(std::vector<std::int32_t>(5, kDownloadFailure));
  EXPECT_EQ(failure(subject, server.url(), target()), "DownloadFailed");
}

// The route is asked once per download, and its proxy carries every libcurl attempt.
TEST_F(DownloadEngineTest, EveryLibcurlAttemptTakesTheRouteOfTheDownload) {
  std::vector<std::string> asked;
  DownloadHooks hooks;
  hooks.systemAttempt = [](const std::wstring&, const std::wstring&, ProgressCallback,
                           std::uint64_t) { return kDownloadFailure; };
  hooks.proxyRoute = [&asked](const std::string& url) {
    asked.push_back(url);
    // Nothing listens on port 9: every attempt through this proxy fails to connect.
    return ProxyRoute{"http://127.0.0.1:9", "Using proxy: http://127.0.0.1:9 for " + url};
  };
  DownloadEngine subject(unpausedLimits(), hooks);
  EXPECT_EQ(failure(subject, L"http://no-such-host.invalid/file.bin", target()), "DownloadFailed");
  EXPECT_EQ(asked, std::vector<std::string>{"http://no-such-host.invalid/file.bin"});
}

TEST_F(DownloadEngineTest, TheFallbackDeliversAfterFiveLibcurlFailures) {
  DownloadEngine subject = engine({kDownloadFailure, kDownloadFailure, 0});
  const DownloadResult result = subject.downloadFile(L"test", kRefused, target(), {});
  EXPECT_EQ(result.curl_result, 7); // CURLE_COULDNT_CONNECT, of the fifth attempt
  EXPECT_EQ(result.windows_result, 0);
  EXPECT_EQ(result.download_method, L"windows");
  EXPECT_EQ(systemCalls, 3u);
}

TEST_F(DownloadEngineTest, FiveFailedSystemAttemptsFailTheDownload) {
  DownloadEngine subject = engine(std::vector<std::int32_t>(5, kDownloadFailure));
  EXPECT_EQ(failure(subject, kRefused, target()), "DownloadFailed");
  EXPECT_EQ(systemCalls, 5u);
}

TEST_F(DownloadEngineTest, NothingFoundBySystemIsAConnectionError) {
  for (const std::int32_t notFound : {kResourceNotFound, kObjectNotFound}) {
    systemCalls = 0;
    DownloadEngine subject = engine({kDownloadFailure, notFound, 0});
    EXPECT_EQ(failure(subject, kRefused, target()), "ConnectionError");
    EXPECT_EQ(systemCalls, 2u);
  }
}

TEST_F(DownloadEngineTest, AnUnopenableTargetGoesStraightToTheFallback) {
  DownloadEngine subject = engine({0});
  const std::wstring missingFolder =
      joinPath(joinPath(wideFolder(), L"no such folder"), L"file.bin");
  const DownloadResult result = subject.downloadFile(L"test", kRefused, missingFolder, {});
  EXPECT_EQ(result.curl_result, 37); // CURLE_FILE_COULDNT_READ_FILE
  EXPECT_EQ(result.download_method, L"windows");
  EXPECT_EQ(systemCalls, 1u);
}

} // namespace
