#include "utils/net/SystemDownload.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "utils/Files.h"
#include "utils/Paths.h"

namespace {

class SystemDownload : public IsolatedTest {};

TEST_F(SystemDownload, FailuresWithoutAServerAreReported) {
  const std::wstring target = joinPath(wideFolder(), L"file.bin");
  // Nothing listens on port 9 of the loopback address; nothing resolves under .invalid.
  EXPECT_NE(systemAttempt(L"http://127.0.0.1:9/x", target, {}), 0);
  EXPECT_NE(systemAttempt(L"http://no-such-host.invalid/x", target, {}), 0);
}

// An error answer never stands as the download, whatever page it carries: a server's error status
// reads as "not found", a proxy's request to sign in as such, and no file is left.
TEST_F(SystemDownload, AnErrorAnswerIsNoDownload) {
  const std::string page = "<html>access denied</html>";
  const std::string length = "Content-Length: " + std::to_string(page.size()) + "\r\n";
  const struct {
    const char* name;
    std::string head;
    std::int32_t result;
  } cases[] = {
      {"not found", "HTTP/1.1 404 Not Found\r\n" + length, kObjectNotFound},
      {"server error", "HTTP/1.1 500 Internal Server Error\r\n" + length, kObjectNotFound},
      {"sign in",
       "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n" + length,
       kSignInRequired},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server({c.head, page});
    ASSERT_TRUE(server.listening());
    const std::wstring target = joinPath(wideFolder(), L"file.bin");
    EXPECT_EQ(systemAttempt(server.url(), target, {}), c.result);
    EXPECT_FALSE(fileExists(target));
  }
}

// No more than the limit of bytes stands as the download: a body that passes it, announced or
// not, ends the download and leaves no file; one within it arrives whole.
TEST_F(SystemDownload, ABodyPastTheLimitLeavesNoFile) {
  const std::string body(5000, 'b');
  const struct {
    const char* name;
    std::string head;
    std::uint64_t limit;
    bool delivered;
  } cases[] = {
      {"announced and within", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n", 5000, true},
      {"announced past it", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n", 1000, false},
      {"unannounced past it", "HTTP/1.1 200 OK\r\nConnection: close\r\n", 1000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestHttpServer server({c.head, body});
    ASSERT_TRUE(server.listening());
    const std::wstring target = joinPath(wideFolder(), L"file.bin");
    const std::int32_t result = systemAttempt(server.url(), target, {}, c.limit);
    EXPECT_EQ(result, c.delivered ? 0 : kDownloadTooLong);
    EXPECT_EQ(fileExists(target), c.delivered);
  }
}

} // namespace
