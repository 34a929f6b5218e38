// What the window shows of the setup's download: the bar, the detail line under the status (sizes,
// speed, time left; or that the download waits for the network, or counts down to its next
// attempt) and the task bar button's state. It takes the engine's progress reports and retry
// countdown (InstallerDownload.h) on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ui/DownloadMeter.h"
#include "ui/ProgressWindow.h"

// Where a DownloadDisplay shows what it shows, and its clock: the progress window's operations and
// a steady millisecond clock by default; tests give their own.
struct DisplaySink {
  std::function<void(float percent)> bar = &setProgressPercent;
  std::function<void(const std::wstring& text)> detail = &setDetailText;
  std::function<void(ProgressState state)> state = &setProgressState;
  std::function<std::uint64_t()> clockMs; // empty: the tick count, made 64-bit
};

class DownloadDisplay {
public:
  // A display for a download whose first `held` bytes of `total` (0: not known) are there before
  // its first transfer (a continued download): the bar and the detail line show them at once.
  DownloadDisplay(std::uint64_t held, std::uint64_t total, DisplaySink sink = DisplaySink());

  // The engine's report of `done` of `total` bytes (total 0: not known). The bar follows the
  // fraction held, never back (a download that starts over holds it until it passes it) and never
  // full before the last byte; the detail line is drawn anew at most twice a second, and at once
  // when the download stalls (kStallMs without a byte: paused) or moves again.
  void report(std::uint32_t done, std::uint32_t total);

  // The engine's pause before its next attempt, `seconds` still to wait: the countdown, the
  // state paused.
  void countdown(int seconds);

  // What the display showed last: bytes held and in all, speed, time left.
  const DownloadReading& lastReading() const { return reading_; }

private:
  // The steady clock in milliseconds, never wrapping.
  std::uint64_t nowMs();
  void showBar(std::uint64_t done, std::uint64_t total);

  DisplaySink sink_;
  DownloadMeter meter_;
  DownloadReading reading_;
  std::uint32_t lastTick_ = 0;
  std::uint64_t clockMs_ = 0;
  std::uint64_t drawnAtMs_ = 0;
  bool drawn_ = false;
  bool paused_ = false;
  int barPercent_ = 0;
};
