#include "utils/UtcTime.h"

#include <gtest/gtest.h>

namespace {

TEST(Rfc3339, ReadsZonesFractionsAndCalendarDays) {
  const struct {
    const char* text;
    std::int64_t seconds;
  } cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2026-12-13T22:51:22Z", 1797202282},
      {"2026-12-13t22:51:22z", 1797202282},
      {"2026-12-13T22:51:22.999Z", 1797202282},
      {"2026-12-13T23:51:22+01:00", 1797202282},
      {"2026-12-13T13:21:22-09:30", 1797202282},
      {"2024-02-29T00:00:00Z", 1709164800}, // a leap day
      {"2000-03-01T00:00:00Z", 951868800},  // 2000 is a leap year
      {"2016-12-31T23:59:60Z", 1483228800}, // a leap second
      {"9999-12-31T23:59:59Z", 253402300799},
  };
  for (const auto& c : cases) {
    std::int64_t seconds = -1;
    EXPECT_TRUE(parseRfc3339(c.text, seconds)) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

TEST(Rfc3339, RefusesEverythingElseAndLeavesTheResultAlone) {
  const char* const cases[] = {
      "",
      "2026-12-13",
      "2026-12-13T22:51:22",  // no zone
      "2026-12-13 22:51:22Z", // a blank for the T
      " 2026-12-13T22:51:22Z",
      "2026-12-13T22:51:22Z ",
      "2026-12-13T22:51:22.Z", // a point without digits
      "2026-12-13T22:51:22+0100",
      "2026-12-13T22:51:22+24:00",
      "2026-12-13T22:51:22+01:60",
      "2026-13-13T22:51:22Z",
      "2026-00-13T22:51:22Z",
      "2026-12-32T22:51:22Z",
      "2026-12-00T22:51:22Z",
      "2023-02-29T00:00:00Z", // no leap year
      "1900-02-29T00:00:00Z",
      "2026-12-13T24:00:00Z",
      "2026-12-13T23:60:00Z",
      "2026-12-13T23:59:61Z",
      "1969-12-31T23:59:59Z",
      "+2026-12-13T22:51:22Z",
      "2026-1a-13T22:51:22Z",
      "2026-12-13T22:51:22ZZ",
  };
  for (const char* text : cases) {
    std::int64_t seconds = 42;
    EXPECT_FALSE(parseRfc3339(text, seconds)) << text;
    EXPECT_EQ(seconds, 42) << text;
  }
}

} // namespace
