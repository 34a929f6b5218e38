#include "ui/DownloadMeter.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kMeterMiB = 1 << 20;

// At a steady rate the speed is the rate once two seconds are measured, and the time left falls
// with the clock; before that neither is known.
TEST(DownloadMeter, ASteadyRateGivesItsSpeedAndATimeLeftThatFalls) {
  DownloadMeter meter;
  std::int64_t previous = -1;
  for (std::uint64_t ms = 0; ms <= 20000; ms += 500) {
    meter.report(ms * kMeterMiB / 1000, 100 * kMeterMiB, ms);
    const DownloadReading reading = meter.reading(ms);
    if (ms < 2000) {
      EXPECT_EQ(reading.speed, 0u) << ms;
      EXPECT_EQ(reading.secondsLeft, -1) << ms;
      continue;
    }
    EXPECT_NEAR(static_cast<double>(reading.speed), kMeterMiB, kMeterMiB / 100) << ms;
    EXPECT_NEAR(static_cast<double>(reading.secondsLeft), 100.0 - ms / 1000.0, 1.0) << ms;
    if (previous >= 0) {
      EXPECT_LE(reading.secondsLeft, previous) << ms;
    }
    previous = reading.secondsLeft;
  }
}

// A short pause of the line moves the time left up only a little, and it never jumps about; a
// faster line brings it down at once.
TEST(DownloadMeter, TheTimeLeftRisesSlowlyAndFallsAtOnce) {
  DownloadMeter meter;
  std::uint64_t done = 0;
  std::uint64_t ms = 0;
  for (; ms <= 10000; ms += 500, done += kMeterMiB / 2) {
    meter.report(done, 200 * kMeterMiB, ms);
  }
  const std::int64_t before = meter.reading(ms).secondsLeft;
  // Three seconds without a byte (no stall yet), then the same rate again.
  for (const std::uint64_t end = ms + 3000; ms < end; ms += 500) {
    meter.report(done, 200 * kMeterMiB, ms);
    const std::int64_t left = meter.reading(ms).secondsLeft;
    EXPECT_LT(left, before + before / 4) << ms;
  }
  // Four times as fast: the estimate comes down at once.
  for (const std::uint64_t end = ms + 12000; ms < end; ms += 500, done += 2 * kMeterMiB) {
    meter.report(done, 200 * kMeterMiB, ms);
  }
  const DownloadReading fast = meter.reading(ms);
  EXPECT_NEAR(static_cast<double>(fast.secondsLeft),
              static_cast<double>(200 * kMeterMiB - done) / (4 * kMeterMiB), 2.0);
}

// Five seconds without a new byte is a stall: no speed, no time left; the next byte ends it. A
// download that starts over starts the measure anew.
TEST(DownloadMeter, AStallHasNoSpeedAndAStartOverMeasuresAnew) {
  DownloadMeter meter;
  meter.report(0, 10 * kMeterMiB, 0);
  meter.report(kMeterMiB, 10 * kMeterMiB, 3000);
  EXPECT_FALSE(meter.reading(3000).stalled);
  meter.report(kMeterMiB, 10 * kMeterMiB, 7999);
  EXPECT_FALSE(meter.reading(7999).stalled);
  meter.report(kMeterMiB, 10 * kMeterMiB, 8000);
  const DownloadReading stalled = meter.reading(8000);
  EXPECT_TRUE(stalled.stalled);
  EXPECT_EQ(stalled.speed, 0u);
  EXPECT_EQ(stalled.secondsLeft, -1);
  meter.report(kMeterMiB + 1, 10 * kMeterMiB, 8500);
  EXPECT_FALSE(meter.reading(8500).stalled);
  meter.report(1000, 10 * kMeterMiB, 9000);
  const DownloadReading fresh = meter.reading(9000);
  EXPECT_EQ(fresh.done, 1000u);
  EXPECT_EQ(fresh.speed, 0u);
  EXPECT_EQ(DownloadMeter().reading(5).done, 0u);
}

} // namespace
