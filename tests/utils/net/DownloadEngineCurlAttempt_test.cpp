#include "utils/net/DownloadEngine.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

// One libcurl attempt against a loopback server that sends a canned answer.
class CurlAttemptTest : public IsolatedTest {
protected:
  int attempt(const CannedAnswer& answer) {
    TestHttpServer server(answer);
    EXPECT_TRUE(server.listening());
    DownloadEngine engine(DownloadLimits{}, DownloadHooks{});
    return engine.curlAttempt(L"test", server.url(), joinPath(wideFolder(), L"file.bin"), {});
  }
};

const std::string kBody(3000, 'q');
const std::string kWithLength = "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n";
// The end of the body is the end of the connection.
const std::string kWithoutLength = "HTTP/1.1 200 OK\r\nConnection: close\r\n";

const std::string kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
// kBody in two chunks of 1000 and 2000 bytes (hexadecimal sizes), then the last chunk.
const std::string kChunkedBody =
    "3e8\r\n" + kBody.substr(0, 1000) + "\r\n7D0\r\n" + kBody.substr(1000) + "\r\n";
const std::string kLastChunk = "0\r\n\r\n";

// Whether the whole body arrived is judged from the transfer's own final figures, never from how
// fast it came: the progress reports are throttled to one per 500 ms, so a test of the last
// report passed on would pass a quick body without a length and fail a slow one.
TEST_F(CurlAttemptTest, TheBodyCountsAsWholeOnlyWhenItsLengthOrItsLastChunkArrived) {
  const struct {
    const char* name;
    CannedAnswer answer;
    int code;
  } cases[] = {
      {"announced and whole", {kWithLength, kBody}, 0},
      {"announced and whole, slowly", {kWithLength, kBody, 4, 250}, 0},
      {"announced empty body", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n", ""}, 0},
      {"no length, at once", {kWithoutLength, kBody}, 56},        // CURLE_RECV_ERROR
      {"no length, slowly", {kWithoutLength, kBody, 4, 250}, 56}, // the same
      {"cut short of its announced length", {kWithLength, kBody.substr(0, 1000)}, 18},
      // A chunked body carries no length, but its last chunk proves its end.
      {"chunked, to its last chunk", {kChunked, kChunkedBody + kLastChunk}, 0},
      {"chunked, slowly", {kChunked, kChunkedBody + kLastChunk, 4, 250}, 0},
      {"chunked, cut before its last chunk",
       {kChunked + "Connection: close\r\n", kChunkedBody},
       18}, // CURLE_PARTIAL_FILE
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attempt(c.answer), c.code);
    if (c.code == 0) {
      EXPECT_EQ(readFile(folder() + "/file.bin"), c.answer.body.empty() ? "" : kBody);
    }
  }
}

// The route's proxy carries the transfer: the server here answers as a proxy does, for a host that
// nobody else resolves.
TEST_F(CurlAttemptTest, TheRoutesProxyReachesAHostThatOnlyItResolves) {
  TestHttpServer proxy({kWithLength, kBody});
  ASSERT_TRUE(proxy.listening());
  const std::string address = proxy.proxyUrl();
  DownloadEngine engine(DownloadLimits{}, DownloadHooks{});
  const std::wstring url = L"http://only-the-proxy-knows.invalid/file.bin";
  const std::wstring target = joinPath(wideFolder(), L"file.bin");
  EXPECT_EQ(engine.curlAttempt(L"test", url, target, {}, address), 0);
  EXPECT_EQ(engine.curlAttempt(L"test", url, target, {}), 6); // CURLE_COULDNT_RESOLVE_HOST
}

} // namespace
