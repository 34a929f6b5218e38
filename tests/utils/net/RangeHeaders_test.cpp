#include "utils/net/RangeHeaders.h"

#include <gtest/gtest.h>

// Only "bytes FIRST-LAST/TOTAL" with FIRST <= LAST < TOTAL reads as a range: whatever else a
// server sends is refused, never half read.
TEST(RangeHeaders, ContentRangeReadsOnlyAWholeSatisfiedRange) {
  const struct {
    const char* value;
    bool ok;
    std::uint64_t first, last, total;
  } cases[] = {
      {"bytes 100-199/200", true, 100, 199, 200},
      {"  bytes 0-0/1 \t", true, 0, 0, 1},
      {"bytes  5-9/10", true, 5, 9, 10},
      {"bytes 999999999999999999-999999999999999999/999999999999999999", false, 0, 0, 0},
      {"bytes 67108864-134217727/134217728", true, 67108864, 134217727, 134217728},
      {"bytes 100-199/*", false, 0, 0, 0},
      {"bytes */200", false, 0, 0, 0},
      {"bytes 100-199/199", false, 0, 0, 0},
      {"bytes 200-100/300", false, 0, 0, 0},
      {"bytes -1-5/10", false, 0, 0, 0},
      {"bytes +1-5/10", false, 0, 0, 0},
      {"items 1-5/10", false, 0, 0, 0},
      {"Bytes 1-5/10", false, 0, 0, 0},
      {"bytes 1-5/10x", false, 0, 0, 0},
      {"bytes 1-5 /10", false, 0, 0, 0},
      {"bytes 1234567890123456789-1234567890123456790/99999999999999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"bytes ", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    ContentRange range;
    EXPECT_EQ(parseContentRange(c.value, range), c.ok) << c.value;
    if (c.ok) {
      EXPECT_EQ(range.first, c.first) << c.value;
      EXPECT_EQ(range.last, c.last) << c.value;
      EXPECT_EQ(range.total, c.total) << c.value;
    }
  }
}

// A strong ETag is used as it came; a weak one never; a date only where no ETag came at all;
// nothing that could not go back into a header.
TEST(RangeHeaders, TheValidatorIsAStrongTagOrElseTheDate) {
  const char* const date = "Sun, 13 Dec 2026 10:00:00 GMT";
  const struct {
    std::string etag, lastModified, expected;
  } cases[] = {
      {"\"abc-123\"", date, "\"abc-123\""},
      {" \"abc\" ", "", "\"abc\""},
      {"W/\"abc\"", date, ""},
      {"abc", date, ""},
      {"\"a\"b\"", "", ""},
      {"\"", "", ""},
      {"", date, date},
      {"", "", ""},
      {"\"tab\there\"", "", ""},
      {"\"caf\xc3\xa9\"", "", ""},
      {"\"" + std::string(199, 'x') + "\"", "", ""},
      {"\"" + std::string(198, 'x') + "\"", "", "\"" + std::string(198, 'x') + "\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resumeValidator(c.etag, c.lastModified), c.expected) << c.etag;
  }
}
