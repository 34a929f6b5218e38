#include "utils/net/TransferSetup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestHttpServer.h"
#include "utils/CurlHandles.h"
#include "utils/TextConversion.h"
#include "utils/net/NetworkLibraries.h"

namespace {

const std::string kAnswerHead = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n";
const std::string kBody(3000, 'q');

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Performs one transfer set up by `setup` (its body discarded); returns libcurl's result.
CURLcode perform(TransferSetup setup) {
  EXPECT_TRUE(startTransferLibrary());
  const UniqueCurl curl(curl_easy_init());
  setup.write = &discard;
  CurlOptions options(curl.get());
  setUpTransfer(options, setup);
  EXPECT_EQ(options.code(), CURLE_OK);
  return curl_easy_perform(curl.get());
}

// Every line of the request head that begins with `name` (a header's "Name:", or the request line's
// method).
std::vector<std::string> linesStartingWith(const std::string& head, const std::string& name) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    const std::string line = head.substr(at, end - at);
    if (line.compare(0, name.size(), name) == 0) {
      found.push_back(line);
    }
    at = end == std::string::npos ? head.size() : end + 2;
  }
  return found;
}

// What the two kinds of transfer send: the downloads no User-Agent at all (the system downloader's
// requests are told from libcurl's by theirs) and the CDN's cache request; telemetry its agent and
// the JSON type. A transfer through the route's proxy asks the proxy for the whole URL.
TEST(TransferSetup, TheRequestCarriesWhatTheSetupNames) {
  TestHttpServer server({kAnswerHead, kBody});
  ASSERT_TRUE(server.listening());
  const std::string direct = toUtf8(server.url());
  const std::string proxied = "http://only-the-proxy-knows.invalid/file.bin";
  const std::string proxy = server.proxyUrl();
  const UniqueCurlList pragma(
      curl_slist_append(nullptr, "Pragma:akamai-x-cache-on, akamai-x-cache-remote-on"));
  const UniqueCurlList json(curl_slist_append(nullptr, "Content-Type: application/json"));
  const struct {
    const char* name;
    std::string url;
    std::string proxy;
    curl_slist* headers;
    const char* userAgent;
    std::vector<std::string> present; // whole lines
    std::vector<std::string> absent;  // line beginnings
  } cases[] = {
      {"a download",
       direct,
       "",
       pragma.get(),
       nullptr,
       {"GET /file.bin HTTP/1.1", "Pragma:akamai-x-cache-on, akamai-x-cache-remote-on"},
       {"User-Agent:", "Content-Type:"}},
      {"telemetry",
       direct,
       "",
       json.get(),
       "QuillmereInstaller/test",
       {"User-Agent: QuillmereInstaller/test", "Content-Type: application/json"},
       {"Pragma:"}},
      {"through the route's proxy",
       proxied,
       proxy,
       pragma.get(),
       nullptr,
       {"GET " + proxied + " HTTP/1.1", "Host: only-the-proxy-knows.invalid"},
       {"User-Agent:"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TransferSetup setup;
    setup.url = c.url.c_str();
    setup.proxy = c.proxy.c_str();
    setup.headers = c.headers;
    setup.userAgent = c.userAgent;
    ASSERT_EQ(perform(setup), CURLE_OK);
    const std::string head = server.lastRequest();
    for (const std::string& line : c.present) {
      EXPECT_EQ(linesStartingWith(head, line), std::vector<std::string>{line}) << head;
    }
    for (const std::string& start : c.absent) {
      EXPECT_TRUE(linesStartingWith(head, start).empty()) << head;
    }
  }
}

// The time limits end a transfer that outlasts them; without limits the same slow body arrives.
// The margins are wide: each limit is passed by a second or more.
TEST(TransferSetup, TimeLimitsEndTheTransfer) {
  const struct {
    const char* name;
    CannedAnswer answer;
    long totalLimitMs;
    long lowSpeedLimit;
    long lowSpeedTime;
    CURLcode code;
  } cases[] = {
      {"the whole transfer's limit",
       {kAnswerHead, kBody, 2, 2000},
       300,
       0,
       0,
       CURLE_OPERATION_TIMEDOUT},
      {"too slow for the low-speed limit",
       {kAnswerHead, kBody, 3, 1500},
       0,
       100000,
       1,
       CURLE_OPERATION_TIMEDOUT},
      {"no limit", {kAnswerHead, kBody, 2, 500}, 0, 0, 0, CURLE_OK},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server(c.answer);
    ASSERT_TRUE(server.listening());
    const std::string url = toUtf8(server.url());
    TransferSetup setup;
    setup.url = url.c_str();
    setup.totalLimitMs = c.totalLimitMs;
    setup.lowSpeedLimit = c.lowSpeedLimit;
    setup.lowSpeedTime = c.lowSpeedTime;
    EXPECT_EQ(perform(setup), c.code);
  }
}

} // namespace
