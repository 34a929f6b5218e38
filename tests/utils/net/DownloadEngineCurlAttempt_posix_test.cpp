#include "utils/net/DownloadEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/TestEnvironment.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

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

// Without a proxy of the user's settings the transfer goes direct, whatever the environment's proxy
// variables say (the system downloader's stand-in takes them, the installer's transfers do not).
class CurlAttemptWithProxyVariables : public IsolatedTest {
protected:
  void TearDown() override {
    ::unsetenv("http_proxy");
    IsolatedTest::TearDown();
  }
};

TEST_F(CurlAttemptWithProxyVariables, AreNotSwayedByThem) {
  TestHttpServer proxy({"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n", "q"});
  ASSERT_TRUE(proxy.listening());
  const std::string address = proxy.proxyUrl();
  ::setenv("http_proxy", address.c_str(), 1);
  DownloadEngine engine(DownloadLimits{}, DownloadHooks{});
  EXPECT_EQ(engine.curlAttempt(L"test", L"http://only-the-proxy-knows.invalid/file.bin",
                               joinPath(wideFolder(), L"file.bin"), {}),
            6); // CURLE_COULDNT_RESOLVE_HOST
}

} // namespace
