#include "utils/DownloadUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestHttpServer.h"

namespace {

// /dev/full takes every write into the stream's buffer and refuses it when the stream is closed,
// as a full disk refuses the last bytes of a download: the attempt fails with a write error
// instead of passing on a file that lacks them.
TEST(CurlAttemptOnPosix, ATargetThatCannotTakeTheLastBytesIsAWriteError) {
  TestHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n", std::string(100, 'q')});
  ASSERT_TRUE(server.listening());
  DownloadEngine engine(DownloadLimits{}, DownloadHooks{});
  EXPECT_EQ(engine.curlAttempt(L"test", server.url(), L"/dev/full", {}), 23); // CURLE_WRITE_ERROR
}

} // namespace
