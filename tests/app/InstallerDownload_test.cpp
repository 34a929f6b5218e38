#include "InstallerDownload.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/EventDispatcher.h"
#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "ui/MessageKeys.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

// The installer hands the engine every hook: the close request, the bar, the system downloader,
// the user's proxy, the event of each transfer and the log.
TEST(InstallerDownload, EveryHookIsWired) {
  const DownloadHooks hooks = installerDownloadHooks();
  EXPECT_TRUE(hooks.closeRequested);
  EXPECT_TRUE(hooks.setProgressPercent);
  EXPECT_TRUE(hooks.systemAttempt);
  EXPECT_TRUE(hooks.proxyRoute);
  EXPECT_TRUE(hooks.transferCompleted);
  EXPECT_NE(hooks.log, nullptr);
}

// The engine's failures are the keys of the installer's messages, which the run shows as they
// stand.
TEST(InstallerDownload, TheEngineFailsWithTheMessageKeys) {
  EXPECT_EQ(kConnectionErrorKey, toUtf8(MessageKeys::ConnectionError));
  EXPECT_EQ(kDownloadFailedKey, toUtf8(MessageKeys::DownloadFailed));
}

namespace {

// The installer's downloads against a loopback server, with the test's own folder as the
// temporary one and no proxy.
class InstallerDownloadTest : public IsolatedTest {};

// A proxy on the way may send any bytes in a cache header: the download still completes through
// libcurl, and its event carries the header with U+FFFD in place of what is no UTF-8.
TEST_F(InstallerDownloadTest, ACacheHeaderThatIsNoUtf8CostsNothing) {
  const std::string body(3000, 'q');
  TestHttpServer server({"HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n"
                         "X-Cache: TCP_MISS\xFF from proxy\r\n",
                         body});
  ASSERT_TRUE(server.listening());
  EventDispatcher::instance().takeHeldEvents();
  const std::wstring target = joinPath(wideFolder(), L"file.bin");
  const DownloadResult result = downloadFile(L"qmclient", server.url(), target, {});
  EXPECT_EQ(result.download_method, L"curl");
  EXPECT_EQ(result.curl_result, 0);
  EXPECT_EQ(readFile(toUtf8(target)), body);
  const std::vector<std::string> events = EventDispatcher::instance().takeHeldEvents();
  ASSERT_EQ(events.size(), 1u);
  const nlohmann::json event = nlohmann::json::parse(events[0]);
  EXPECT_EQ(event["type"], "installer_download_performed");
  EXPECT_EQ(event["x_cache_type"], "TCP_MISS\uFFFD");
  EXPECT_EQ(event["x_cache"], "proxy");
}

} // namespace
