#include "DownloadDisplay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/DownloadDetail.h"

namespace {

// What a display showed, on a clock the test moves.
struct Shown {
  std::vector<int> bar;
  std::vector<std::wstring> detail;
  std::vector<ProgressState> states;
  std::uint64_t now = 0;

  DisplaySink sink() {
    DisplaySink sink;
    sink.bar = [this](float percent) { bar.push_back(static_cast<int>(percent)); };
    sink.detail = [this](const std::wstring& text) { detail.push_back(text); };
    sink.state = [this](ProgressState state) { states.push_back(state); };
    sink.clockMs = [this] { return now; };
    return sink;
  }
};

// A continued download shows what it holds at once; the bar never moves back (a download that
// starts over holds it) and is full only with the last byte.
TEST(DownloadDisplay, TheBarStartsAtWhatIsHeldNeverMovesBackAndIsFullOnlyAtTheEnd) {
  Shown shown;
  DownloadDisplay display(400, 1000, shown.sink());
  EXPECT_EQ(shown.bar, std::vector<int>{40});
  ASSERT_EQ(shown.detail.size(), 1u);
  EXPECT_EQ(shown.detail[0], progressText(400, 1000));
  for (const std::uint32_t done : {500u, 100u, 450u, 999u, 1000u}) {
    shown.now += 1000;
    display.report(done, 1000);
  }
  EXPECT_EQ(shown.bar, (std::vector<int>{40, 50, 99, 100}));
}

// The line is drawn anew at most twice a second, and at once when the download stalls or moves
// again; the countdown pauses the state.
TEST(DownloadDisplay, TheLineIsDrawnTwiceASecondAtMostAndAStallAtOnce) {
  Shown shown;
  DownloadDisplay display(0, 0, shown.sink());
  std::uint32_t done = 0;
  for (int i = 0; i < 50; ++i, shown.now += 100) {
    display.report(done += 1000, 100000);
  }
  EXPECT_GE(shown.detail.size(), 9u);
  EXPECT_LE(shown.detail.size(), 11u);
  const std::size_t before = shown.detail.size();
  shown.now += 5000;
  display.report(done, 100000);
  EXPECT_EQ(shown.states, std::vector<ProgressState>{ProgressState::Paused});
  EXPECT_EQ(shown.detail.size(), before + 1);
  shown.now += 100;
  display.report(done + 1, 100000);
  EXPECT_EQ(shown.states.back(), ProgressState::Normal);
  EXPECT_EQ(shown.detail.size(), before + 2);
  display.countdown(4);
  EXPECT_EQ(shown.states.back(), ProgressState::Paused);
  EXPECT_EQ(shown.detail.back(), countdownLine(display.lastReading(), 4));
}

} // namespace
