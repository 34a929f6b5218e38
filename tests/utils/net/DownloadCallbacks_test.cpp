#include "utils/net/DownloadCallbacks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "utils/Clock.h"

namespace {

TEST(DownloadCallbacks, CacheHeadersGiveTheirFirstAndThirdWords) {
  const struct {
    std::vector<std::string> lines;
    DownloadMetrics expected;
  } cases[] = {
      {{"x-cache: TCP_HIT from a1-2-3-4.deploy.example (AkamaiGHost/10) (-)\r\n"},
       {"a1-2-3-4.deploy.example", "TCP_HIT", "", "", 0}},
      {{"X-Cache-Remote: TCP_MISS from edge.example (x)\r\n"},
       {"", "", "edge.example", "TCP_MISS", 0}},
      {{"X-CACHE:   HIT from srv   \r\n"}, {"srv", "HIT", "", "", 0}},
      // Fewer than three words leave the missing ones empty; the line end is no word.
      {{"x-cache: TCP_HIT\r\n"}, {"", "TCP_HIT", "", "", 0}},
      {{"x-cache: TCP_HIT from\r\n"}, {"", "TCP_HIT", "", "", 0}},
      {{"x-cache:\r\n"}, {"", "", "", "", 0}},
      // A value is cut at its first colon.
      {{"x-cache: MISS from host:8080 (x)\r\n"}, {"host", "MISS", "", "", 0}},
      // The status line, other headers and the blank line change nothing; a later header wins.
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 5\r\n", "x-cache: A from one\r\n",
        "x-cache: B from two\r\n", "\r\n"},
       {"two", "B", "", "", 0}},
      {{"x-cache-remotely: HIT from no\r\n", "xx-cache: HIT from no\r\n"}, {}},
  };
  for (const auto& c : cases) {
    DownloadMetrics metrics;
    for (const std::string& line : c.lines) {
      readResponseHeader(line, metrics);
    }
    EXPECT_EQ(metrics.x_cache, c.expected.x_cache) << c.lines.back();
    EXPECT_EQ(metrics.x_cache_type, c.expected.x_cache_type) << c.lines.back();
    EXPECT_EQ(metrics.x_cache_remote, c.expected.x_cache_remote) << c.lines.back();
    EXPECT_EQ(metrics.x_cache_remote_type, c.expected.x_cache_remote_type) << c.lines.back();
  }
}

// Only a last coding "chunked" frames the body; a later response (after a redirect or a proxy's
// answer) starts with its status line and decides anew.
TEST(DownloadCallbacks, TransferEncodingTellsAChunkedBody) {
  const struct {
    std::vector<std::string> lines;
    bool chunked;
  } cases[] = {
      {{"Transfer-Encoding: chunked\r\n"}, true},
      {{"transfer-encoding:   gzip, CHUNKED \r\n"}, true},
      {{"Transfer-Encoding: chunked, gzip\r\n"}, false},
      {{"Transfer-Encoding: chunked,\r\n"}, false},
      {{"Transfer-Encoding:\r\n"}, false},
      {{"Transfer-Encodings: chunked\r\n"}, false},
      {{"X-Note: Transfer-Encoding: chunked\r\n"}, false},
      {{"HTTP/1.1 301 Moved\r\n", "Transfer-Encoding: chunked\r\n", "\r\n", "HTTP/1.1 200 OK\r\n",
        "Content-Length: 5\r\n"},
       false},
      {{"HTTP/1.1 200 OK\r\n", "Transfer-Encoding: chunked\r\n", "\r\n"}, true},
  };
  for (const auto& c : cases) {
    DownloadMetrics metrics;
    for (const std::string& line : c.lines) {
      readResponseHeader(line, metrics);
    }
    EXPECT_EQ(metrics.chunked, c.chunked) << c.lines.back();
  }
}

// A proxy's 407 names the sign-in schemes it takes, one header each: the log lists them. A later
// response starts afresh.
TEST(DownloadCallbacks, ProxyAuthenticateHeadersNameTheSignInSchemes) {
  const struct {
    std::vector<std::string> lines;
    std::string schemes;
  } cases[] = {
      {{"Proxy-Authenticate: Negotiate\r\n", "proxy-authenticate: Basic realm=\"a:b\"\r\n"},
       "Negotiate, Basic"},
      {{"Proxy-Authenticate:   \r\n", "WWW-Authenticate: Basic\r\n"}, ""},
      {{"Proxy-Authenticate: " + std::string(40, 'x') + "\r\n"}, std::string(32, 'x')},
      {std::vector<std::string>(12, "Proxy-Authenticate: NTLM\r\n"),
       "NTLM, NTLM, NTLM, NTLM, NTLM, NTLM, NTLM, NTLM"},
      {{"Proxy-Authenticate: Basic\r\n", "HTTP/1.1 200 OK\r\n"}, ""},
  };
  for (const auto& c : cases) {
    DownloadMetrics metrics;
    for (const std::string& line : c.lines) {
      readResponseHeader(line, metrics);
    }
    EXPECT_EQ(metrics.proxySignIn, c.schemes) << c.lines.front();
  }
}

// What a continuation needs of an answer: its status, validators (a date's colons kept), range
// and length; a later response (a proxy's tunnel answer, then the server's) starts afresh.
TEST(DownloadCallbacks, AnswersTellTheirStatusValidatorsAndRange) {
  DownloadMetrics metrics;
  for (const char* line :
       {"HTTP/1.1 200 Connection established\r\n", "ETag: \"old\"\r\n", "Content-Length: 9\r\n",
        "\r\n", "HTTP/1.1 206 Partial Content\r\n", "etag: \"v1\"\r\n",
        "Last-Modified: Sun, 13 Dec 2026 10:00:00 GMT\r\n", "Content-Range: bytes 5-9/10\r\n"}) {
    readResponseHeader(line, metrics);
  }
  EXPECT_EQ(metrics.response_code, 206);
  EXPECT_EQ(metrics.etag, " \"v1\"");
  EXPECT_EQ(metrics.lastModified, " Sun, 13 Dec 2026 10:00:00 GMT");
  EXPECT_EQ(metrics.contentRange, " bytes 5-9/10");
  EXPECT_EQ(metrics.contentLength, -1);
  const struct {
    const char* line;
    std::int64_t status;
  } statuses[] = {{"HTTP/1.1 416 Range Not Satisfiable\r\n", 416},
                  {"HTTP/2 200\r\n", 200},
                  {"HTTP/1.1 20x OK\r\n", 0},
                  {"HTTP/1.1\r\n", 0}};
  for (const auto& c : statuses) {
    readResponseHeader(c.line, metrics);
    EXPECT_EQ(metrics.response_code, c.status) << c.line;
  }
  readResponseHeader("Content-Length: 12x\r\n", metrics);
  EXPECT_EQ(metrics.contentLength, -1);
  readResponseHeader("ETag: \"" + std::string(1000, 'e') + "\"\r\n", metrics);
  EXPECT_EQ(metrics.etag.size(), 256u);
}

TEST(DownloadCallbacks, HeaderCallbackAlwaysTakesTheWholeLine) {
  DownloadMetrics metrics;
  char line[] = "x-cache: HIT from srv\r\n";
  EXPECT_EQ(onHeaderLine(line, 1, sizeof(line) - 1, &metrics), sizeof(line) - 1);
  EXPECT_EQ(metrics.x_cache, "srv");
}

class TransferProgressTest : public ::testing::Test {
protected:
  TransferProgressTest() {
    hooks.closeRequested = [this] { return closeRequested; };
    hooks.setProgressPercent = [this](float percent) { percents.push_back(percent); };
    progress.callback = [this](std::uint32_t done, std::uint32_t total) {
      reports.emplace_back(done, total);
    };
    progress.limits = &limits;
    progress.hooks = &hooks;
    progress.lastReportTick = tickCountMs();
  }
  int report(curl_off_t total, curl_off_t now) {
    return onTransferProgress(&progress, total, now, 0, 0);
  }

  DownloadLimits limits;
  DownloadHooks hooks;
  TransferProgress progress;
  bool closeRequested = false;
  std::vector<float> percents;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
};

TEST_F(TransferProgressTest, ReportsAreThrottledButTheWholeFilePassesAtOnce) {
  limits.progressIntervalMs = 60000;
  EXPECT_EQ(report(100, 10), 0);
  EXPECT_EQ(report(100, 50), 0);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(report(100, 100), 0);
  EXPECT_EQ(reports, (decltype(reports){{100, 100}}));
}

TEST_F(TransferProgressTest, EveryReportPassesOnceTheIntervalIsOver) {
  limits.progressIntervalMs = 0;
  report(0, 0);
  report(100, 10);
  // A body without a length: total 0, done above it.
  report(0, 300);
  EXPECT_EQ(reports, (decltype(reports){{0, 0}, {10, 100}, {300, 0}}));
}

TEST_F(TransferProgressTest, TheCloseRequestAbortsAndEmptiesTheBar) {
  closeRequested = true;
  EXPECT_EQ(report(100, 100), 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(percents, std::vector<float>{0.0f});
}

} // namespace
