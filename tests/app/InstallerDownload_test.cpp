#include "InstallerDownload.h"

#include <gtest/gtest.h>

#include "ui/MessageKeys.h"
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
