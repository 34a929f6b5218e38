#include "ui/CloseState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using Phase = CloseState::Phase;

TEST(CloseState, ARequestComesOnlyFromAllowedAndIsNeverLeft) {
  CloseState state;
  EXPECT_EQ(state.phase(), Phase::Allowed);
  EXPECT_EQ(state.setNonStoppable(true), Phase::NonStoppable);
  EXPECT_FALSE(state.requestClose());
  EXPECT_EQ(state.phase(), Phase::NonStoppable);
  EXPECT_EQ(state.setNonStoppable(false), Phase::Allowed);
  EXPECT_TRUE(state.requestClose());
  EXPECT_TRUE(state.closeRequested());
  // The window is closing: neither phase switch undoes the request, and a second attempt agrees.
  EXPECT_EQ(state.setNonStoppable(true), Phase::Requested);
  EXPECT_EQ(state.setNonStoppable(false), Phase::Requested);
  EXPECT_TRUE(state.requestClose());
}

// Both threads at once, round after round on a fresh state: the window thread takes a click on
// "Close" while the main thread enters a non-stoppable phase. Exactly one of them wins each round;
// above all, once the main thread is in the non-stoppable phase (and starts the setup), no close
// request appears. The rounds run in bursts, each with a new window thread, so that some burst
// finds both threads on cores of their own even on a busy machine. Run natively under
// ThreadSanitizer too.
int violationsInOneBurst(int rounds) {
  std::vector<CloseState> states(static_cast<std::size_t>(rounds));
  std::vector<char> clickHonoured(states.size(), 0);
  std::vector<char> enteredNonStoppable(states.size(), 0);
  std::atomic<int> arrivals{0};
  // Both threads leave round r's barrier together, then each waits a few spins, a number that
  // changes from round to round, so that their steps meet at every offset across the rounds.
  const auto startRound = [&](int round, int spins) {
    arrivals.fetch_add(1);
    for (int waited = 0; arrivals.load() < 2 * (round + 1); ++waited) {
      if (waited % 4096 == 4095) {
        std::this_thread::yield(); // the other thread may have no core of its own
      }
    }
    for (std::atomic<int> spin{0}; spin.load() < spins; spin.fetch_add(1)) {
    }
  };
  std::thread window([&] {
    for (int round = 0; round < rounds; ++round) {
      startRound(round, round % 16);
      clickHonoured[round] = states[round].requestClose();
    }
  });
  for (int round = 0; round < rounds; ++round) {
    startRound(round, round / 16 % 16);
    enteredNonStoppable[round] = states[round].setNonStoppable(true) == Phase::NonStoppable;
  }
  window.join();
  int violations = 0;
  for (int round = 0; round < rounds; ++round) {
    const bool entered = enteredNonStoppable[round] != 0;
    const bool consistent = entered ? !clickHonoured[round] && !states[round].closeRequested()
                                    : clickHonoured[round] && states[round].closeRequested();
    violations += consistent ? 0 : 1;
  }
  return violations;
}

TEST(CloseState, AClickRacingTheNonStoppablePhaseNeverClosesDuringIt) {
  constexpr int kBursts = 64;
  constexpr int kRounds = 512;
  int violations = 0;
  for (int burst = 0; burst < kBursts; ++burst) {
    violations += violationsInOneBurst(kRounds);
  }
  EXPECT_EQ(violations, 0) << "of " << kBursts * kRounds << " rounds";
}

} // namespace
