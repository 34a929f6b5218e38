#include "ui/DownloadMeter.h"

#include <algorithm>

void DownloadMeter::report(std::uint64_t done, std::uint64_t total, std::uint64_t nowMs) {
  const bool fresh = count_ == 0 || done < samples_[count_ - 1].done;
  if (fresh) {
    count_ = 0;
    shownSeconds_ = -1;
    lastNewByteMs_ = nowMs;
  } else if (done > samples_[count_ - 1].done) {
    lastNewByteMs_ = nowMs;
  }
  total_ = total;
  // One sample a second: a report within the newest sample's second replaces its bytes.
  if (count_ > 1 && nowMs / 1000 == samples_[count_ - 1].ms / 1000) {
    samples_[count_ - 1] = {nowMs, done};
    return;
  }
  if (count_ == kSamples) {
    std::copy(samples_ + 1, samples_ + kSamples, samples_);
    --count_;
  }
  samples_[count_++] = {nowMs, done};
}

std::uint64_t DownloadMeter::speed() const {
  if (count_ < 2) {
    return 0;
  }
  const Sample& oldest = samples_[0];
  const Sample& newest = samples_[count_ - 1];
  const std::uint64_t span = newest.ms - oldest.ms;
  return span < 2000 ? 0 : (newest.done - oldest.done) * 1000 / span;
}

DownloadReading DownloadMeter::reading(std::uint64_t nowMs) {
  DownloadReading reading;
  if (count_ == 0) {
    return reading;
  }
  reading.done = samples_[count_ - 1].done;
  reading.total = total_;
  reading.stalled = nowMs - lastNewByteMs_ >= kStallMs;
  reading.speed = reading.stalled ? 0 : speed();
  if (reading.speed == 0 || total_ < reading.done) {
    shownSeconds_ = -1;
    return reading;
  }
  const double estimate = static_cast<double>(total_ - reading.done) / reading.speed;
  // Run down with the clock since the last reading, then meet the estimate: at once when it is
  // lower, a quarter of the way when it is higher.
  const double runDown = shownSeconds_ - static_cast<double>(nowMs - shownAtMs_) / 1000.0;
  shownSeconds_ = shownSeconds_ < 0 || estimate <= runDown
                      ? estimate
                      : runDown + (estimate - runDown) / 4;
  shownAtMs_ = nowMs;
  reading.secondsLeft = static_cast<std::int64_t>(shownSeconds_ + 0.5);
  return reading;
}
