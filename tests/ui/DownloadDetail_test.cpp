#include "ui/DownloadDetail.h"

#include <gtest/gtest.h>

#include "ui/LocalizationUtils.h"
#include "ui/NumberFormat.h"
#include "ui/PluralRules.h"
#include "utils/TextConversion.h"

namespace {

constexpr std::uint64_t kDetailKiB = 1024;
constexpr std::uint64_t kDetailMiB = kDetailKiB * kDetailKiB;

// The text of `key` in the current language with the number `scaled` / 10^`decimals` in it, as the
// user's locale writes it: what each case expects, whatever language the tests run in.
std::wstring numbered(const wchar_t* key, std::uint64_t scaled, unsigned decimals) {
  return LocalizationUtils::fill(LocalizationUtils::translate(key),
                                 {{L"{n}", formatNumber(scaled, decimals)}});
}

std::wstring plural(const wchar_t* key, std::uint64_t n) {
  return LocalizationUtils::fill(LocalizationUtils::translatePlural(key, n),
                                 {{L"{n}", formatNumber(n, 0)}});
}

// Each size takes the unit it fills best, with one decimal below a hundred of it.
TEST(DownloadDetail, SizesTakeTheirUnitAndOneDecimalBelowAHundred) {
  const struct {
    std::uint64_t bytes;
    const wchar_t* unit;
    std::uint64_t scaled;
    unsigned decimals;
  } cases[] = {
      {0, L"SizeBytes", 0, 0},
      {999, L"SizeBytes", 999, 0},
      {1000, L"SizeKilobytes", 10, 1},
      {1024, L"SizeKilobytes", 10, 1},
      {900 * kDetailKiB, L"SizeKilobytes", 900, 0},
      {1020 * kDetailKiB, L"SizeMegabytes", 10, 1},
      {kDetailMiB - 1, L"SizeMegabytes", 10, 1},
      {12 * kDetailMiB + 4 * kDetailMiB / 10, L"SizeMegabytes", 124, 1},
      {150 * kDetailMiB, L"SizeMegabytes", 150, 0},
      {1024 * kDetailMiB, L"SizeGigabytes", 10, 1},
      {5 * 1024 * kDetailMiB, L"SizeGigabytes", 50, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sizeText(c.bytes), numbered(c.unit, c.scaled, c.decimals)) << c.bytes;
  }
  EXPECT_EQ(progressText(150 * kDetailMiB, 0), numbered(L"SizeMegabytes", 150, 0));
  EXPECT_EQ(progressText(kDetailMiB, 150 * kDetailMiB),
            LocalizationUtils::fill(LocalizationUtils::translate(L"DownloadSize"),
                                    {{L"{done}", sizeText(kDetailMiB)},
                                     {L"{total}", sizeText(150 * kDetailMiB)}}));
}

// The time left is rounded to what a person says: a few seconds, fives of seconds, minutes, hours.
TEST(DownloadDetail, TheTimeLeftIsRoundedToWhatAPersonSays) {
  const std::wstring few = LocalizationUtils::translate(L"TimeLeftFew");
  const struct {
    std::int64_t seconds;
    std::wstring text;
  } cases[] = {
      {-1, L""},
      {0, few},
      {5, few},
      {6, plural(L"TimeLeftSeconds", 10)},
      {38, plural(L"TimeLeftSeconds", 40)},
      {50, plural(L"TimeLeftSeconds", 50)},
      {51, plural(L"TimeLeftMinutes", 1)},
      {150, plural(L"TimeLeftMinutes", 3)},
      {89 * 60, plural(L"TimeLeftMinutes", 89)},
      {90 * 60, plural(L"TimeLeftHours", 2)},
      {5 * 3600, plural(L"TimeLeftHours", 5)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(timeLeftText(c.seconds), c.text) << c.seconds;
  }
}

// The line says what is known and nothing more: the progress alone, then its speed and time left;
// a stall and the countdown in their own words after the progress.
TEST(DownloadDetail, TheLineHoldsWhatIsKnown) {
  DownloadReading reading;
  reading.done = 12 * kDetailMiB + 4 * kDetailMiB / 10;
  reading.total = 150 * kDetailMiB;
  const std::wstring progress = progressText(reading.done, reading.total);
  EXPECT_EQ(detailLine(reading), progress);
  reading.speed = 3 * kDetailMiB + kDetailMiB / 10;
  const std::wstring speed = LocalizationUtils::fill(
      LocalizationUtils::translate(L"DownloadSpeed"), {{L"{size}", sizeText(reading.speed)}});
  EXPECT_EQ(detailLine(reading), progress + L" \u00b7 " + speed);
  reading.secondsLeft = 40;
  EXPECT_EQ(detailLine(reading), progress + L" \u00b7 " + speed + L" \u00b7 " + timeLeftText(40));
  reading.stalled = true;
  EXPECT_EQ(detailLine(reading),
            progress + L" \u00b7 " + LocalizationUtils::translate(L"WaitingForNetwork"));
  EXPECT_EQ(countdownLine(reading, 4),
            progress + L" \u00b7 " + numbered(L"RetryCountdown", 4, 0));
}

// In British English the line reads as a person would write it.
TEST(DownloadDetail, TheEnglishLineReadsAsWritten) {
  const auto& english = LocalizationUtils::instance().table().at(L"en-gb");
  EXPECT_EQ(english.at(L"DownloadSize"), L"{done} of {total}");
  EXPECT_EQ(english.at(L"TimeLeftMinutes.other"), L"about {n} minutes left");
  EXPECT_EQ(english.at(L"TimeLeftMinutes.one"), L"about {n} minute left");
  EXPECT_EQ(LocalizationUtils::fill(L"{a}{b} {a}", {{L"{a}", L"x"}, {L"{b}", L"{a}"}}),
            L"x{a} x");
}

// Every language has a text for every form its numbers take.
TEST(DownloadDetail, EveryLanguageHasEveryPluralForm) {
  for (const auto& [language, texts] : LocalizationUtils::instance().table()) {
    for (const wchar_t* key : {L"TimeLeftSeconds", L"TimeLeftMinutes", L"TimeLeftHours"}) {
      for (std::uint64_t n = 0; n <= 200; ++n) {
        const std::wstring form = std::wstring(key) + L"." + toUtf16(pluralForm(language, n));
        EXPECT_EQ(texts.count(form), 1u) << toUtf8(language) << " " << toUtf8(form);
      }
    }
  }
}

} // namespace
