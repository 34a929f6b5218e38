#include "ui/DownloadDetail.h"

#include "ui/LocalizationUtils.h"
#include "ui/NumberFormat.h"

namespace {

constexpr const wchar_t* kSeparator = L" · ";

// The number of `units` in `bytes`, scaled for formatNumber: with one decimal below 100.
std::wstring unitCount(std::uint64_t bytes, std::uint64_t unit) {
  const std::uint64_t tenths = (bytes * 10 + unit / 2) / unit;
  return tenths < 1000 ? formatNumber(tenths, 1) : formatNumber((tenths + 5) / 10, 0);
}

} // namespace

std::wstring sizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKilo = 1024;
  if (bytes < 1000) {
    return LocalizationUtils::fill(LocalizationUtils::translate(L"SizeBytes"),
                                   {{L"{n}", formatNumber(bytes, 0)}});
  }
  // From 1000 of a unit on, the next one: "1.0 MB", never "1,020 KB" (as Windows writes sizes).
  const wchar_t* key = L"SizeKilobytes";
  std::uint64_t unit = kKilo;
  if (bytes >= 1000 * kKilo * kKilo) {
    key = L"SizeGigabytes";
    unit = kKilo * kKilo * kKilo;
  } else if (bytes >= 1000 * kKilo) {
    key = L"SizeMegabytes";
    unit = kKilo * kKilo;
  }
  return LocalizationUtils::fill(LocalizationUtils::translate(key),
                                 {{L"{n}", unitCount(bytes, unit)}});
}

std::wstring progressText(std::uint64_t done, std::uint64_t total) {
  if (total == 0) {
    return sizeText(done);
  }
  return LocalizationUtils::fill(LocalizationUtils::translate(L"DownloadSize"),
                                 {{L"{done}", sizeText(done)}, {L"{total}", sizeText(total)}});
}

std::wstring timeLeftText(std::int64_t seconds) {
  if (seconds < 0) {
    return std::wstring();
  }
  if (seconds <= 5) {
    return LocalizationUtils::translate(L"TimeLeftFew");
  }
  const wchar_t* key = L"TimeLeftSeconds";
  std::uint64_t count = static_cast<std::uint64_t>((seconds + 4) / 5 * 5);
  if (seconds >= 90 * 60) {
    key = L"TimeLeftHours";
    count = static_cast<std::uint64_t>((seconds + 1800) / 3600);
  } else if (seconds > 50) {
    key = L"TimeLeftMinutes";
    count = static_cast<std::uint64_t>((seconds + 30) / 60);
  }
  return LocalizationUtils::fill(LocalizationUtils::translatePlural(key, count),
                                 {{L"{n}", formatNumber(count, 0)}});
}

std::wstring detailLine(const DownloadReading& reading) {
  std::wstring line = progressText(reading.done, reading.total);
  if (reading.stalled) {
    return line + kSeparator + LocalizationUtils::translate(L"WaitingForNetwork");
  }
  if (reading.speed > 0) {
    line += kSeparator + LocalizationUtils::fill(LocalizationUtils::translate(L"DownloadSpeed"),
                                                 {{L"{size}", sizeText(reading.speed)}});
  }
  const std::wstring left = timeLeftText(reading.secondsLeft);
  return left.empty() ? line : line + kSeparator + left;
}

std::wstring countdownLine(const DownloadReading& reading, int seconds) {
  return progressText(reading.done, reading.total) + kSeparator +
         LocalizationUtils::fill(LocalizationUtils::translate(L"RetryCountdown"),
                                 {{L"{n}", formatNumber(seconds < 0 ? 0 : seconds, 0)}});
}
