#include "utils/DownloadUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "utils/Paths.h"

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

// Whether the whole body arrived is judged from the transfer's own final figures, never from how
// fast it came: the progress reports are throttled to one per 500 ms, so a test of the last
// report passed on would pass a quick body without a length and fail a slow one.
TEST_F(CurlAttemptTest, TheBodyCountsAsWholeOnlyWhenItsAnnouncedLengthArrived) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(attempt(c.answer), c.code);
  }
}

} // namespace
