#include "ui/ErrorChoice.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// The first choice after the error counts; choices while none is awaited change nothing.
TEST(ErrorChoice, TheFirstChoiceAfterTheErrorCounts) {
  ChoiceSignal signal;
  signal.choose(ErrorChoice::TryAgain); // before the error: nobody asked
  signal.open();
  EXPECT_TRUE(signal.awaited());
  std::thread window([&signal] {
    signal.choose(ErrorChoice::Close);
    signal.choose(ErrorChoice::TryAgain);
  });
  EXPECT_EQ(signal.wait(), ErrorChoice::Close);
  window.join();
  EXPECT_FALSE(signal.awaited());
  signal.open();
  std::thread again([&signal] { signal.choose(ErrorChoice::TryAgain); });
  EXPECT_EQ(signal.wait(), ErrorChoice::TryAgain);
  again.join();
}

} // namespace
