#include "DownloadDisplay.h"

#include <utility>

#include "ui/DownloadDetail.h"
#include "utils/Clock.h"

namespace {

// The detail line is drawn anew at most this often.
constexpr std::uint64_t kDrawIntervalMs = 500;

} // namespace

DownloadDisplay::DownloadDisplay(std::uint64_t held, std::uint64_t total, DisplaySink sink)
    : sink_(std::move(sink)), lastTick_(tickCountMs()) {
  // What the countdown says before the first report: the total, where it is known.
  reading_.total = total;
  if (held > 0) {
    const std::uint64_t now = nowMs();
    meter_.report(held, total, now);
    reading_ = meter_.reading(now);
    showBar(held, total);
    sink_.detail(detailLine(reading_));
    drawn_ = true;
    drawnAtMs_ = now;
  }
}

std::uint64_t DownloadDisplay::nowMs() {
  if (sink_.clockMs) {
    return sink_.clockMs();
  }
  const std::uint32_t tick = tickCountMs();
  clockMs_ += tick - lastTick_; // unsigned: the tick may wrap between two reads
  lastTick_ = tick;
  return clockMs_;
}

void DownloadDisplay::showBar(std::uint64_t done, std::uint64_t total) {
  if (total == 0) {
    return;
  }
  int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
  // Full only with the last byte; never back.
  percent = done < total && percent > 99 ? 99 : percent;
  if (percent > barPercent_) {
    barPercent_ = percent;
    sink_.bar(static_cast<float>(percent));
  }
}

void DownloadDisplay::report(std::uint32_t done, std::uint32_t total) {
  const std::uint64_t now = nowMs();
  meter_.report(done, total, now);
  showBar(done, total);
  const DownloadReading reading = meter_.reading(now);
  const bool stateChanged = reading.stalled != paused_;
  if (stateChanged) {
    paused_ = reading.stalled;
    sink_.state(paused_ ? ProgressState::Paused : ProgressState::Normal);
  }
  if (drawn_ && !stateChanged && now - drawnAtMs_ < kDrawIntervalMs) {
    return;
  }
  reading_ = reading;
  drawn_ = true;
  drawnAtMs_ = now;
  sink_.detail(detailLine(reading_));
}

void DownloadDisplay::countdown(int seconds) {
  if (!paused_) {
    paused_ = true;
    sink_.state(ProgressState::Paused);
  }
  sink_.detail(countdownLine(reading_, seconds));
  // The next report draws the line anew at once.
  drawn_ = false;
}
