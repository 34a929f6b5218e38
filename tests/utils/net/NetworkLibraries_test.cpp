#include "utils/net/NetworkLibraries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "utils/CurlHandles.h"

// Both libraries are started once for the whole process, whoever asks first and however many ask
// at once; a transfer works afterwards.
TEST(NetworkLibraries, StartOnceForTheWholeProcessFromAnyThread) {
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&started] {
      startTlsLibrary();
      if (startTransferLibrary()) {
        ++started;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(started.load(), 8);
  EXPECT_TRUE(startTransferLibrary());
  const UniqueCurl curl(curl_easy_init());
  EXPECT_TRUE(curl);
}
