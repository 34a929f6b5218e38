// How a download goes, as its detail line tells the user: the bytes held, the speed over the last
// seconds and the time still to wait, smoothed so that neither jumps about, and whether the bytes
// have stopped coming.
//
// The speed is the bytes of a sliding window of the last ten seconds over its time, sampled once a
// second (as Chromium's downloads do): a burst or a short pause moves it a little, and it follows a
// lasting change of the line within seconds, where an exponential average (Firefox's) lags behind
// a slow start for a long while. The time left is smoothed on top: it runs down with the clock
// between readings, falls at once to a lower estimate (good news is shown as it comes) and rises
// only a quarter of the way to a higher one per reading, so that one slow second does not throw it
// up; none is given while no speed is known (the first two seconds, a stall).
#pragma once

#include <cstdint>

// A stall: this long without a new byte, the download counts as waiting for the network.
inline constexpr std::uint64_t kStallMs = 5000;

struct DownloadReading {
  std::uint64_t done = 0;        // bytes held
  std::uint64_t total = 0;       // bytes in all; 0 when not known
  std::uint64_t speed = 0;       // bytes per second over the last seconds; 0 while not known
  std::int64_t secondsLeft = -1; // the smoothed time still to wait; -1 while not known
  bool stalled = false;          // no new byte for kStallMs or more
};

class DownloadMeter {
public:
  // Takes a report of `done` of `total` bytes (total 0: not known) at `nowMs`, milliseconds of a
  // steady clock. Fewer bytes than before (a download that started over) start the measure anew.
  void report(std::uint64_t done, std::uint64_t total, std::uint64_t nowMs);

  // The reading at `nowMs` (not before the last report).
  DownloadReading reading(std::uint64_t nowMs);

private:
  static constexpr int kSamples = 11; // one a second: ten seconds between the oldest and newest

  struct Sample {
    std::uint64_t ms = 0;
    std::uint64_t done = 0;
  };

  // The speed over the samples, bytes per second; 0 while they span less than two seconds.
  std::uint64_t speed() const;

  Sample samples_[kSamples];
  int count_ = 0; // samples held, the newest at samples_[count_ - 1]
  std::uint64_t total_ = 0;
  std::uint64_t lastNewByteMs_ = 0;
  double shownSeconds_ = -1;
  std::uint64_t shownAtMs_ = 0;
};
