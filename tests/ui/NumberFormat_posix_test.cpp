#include "ui/NumberFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Numbers as the locale the environment names writes them: its decimal separator and grouping.
TEST(NumberFormat, TheEnvironmentsLocaleWritesTheNumber) {
  const char* saved = std::getenv("LC_ALL");
  const std::string before = saved ? saved : "";
  const struct {
    const char* locale;
    std::uint64_t scaled;
    unsigned decimals;
    const wchar_t* text;
  } cases[] = {
      {"C", 124, 1, L"12.4"},
      {"en_GB.UTF-8", 1234567, 1, L"123,456.7"},
      {"de_DE.UTF-8", 124, 1, L"12,4"},
      {"de_DE.UTF-8", 1234, 0, L"1.234"},
      {"en_GB.UTF-8", 5, 2, L"0.05"},
  };
  for (const auto& c : cases) {
    ::setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(formatNumber(c.scaled, c.decimals), c.text) << c.locale;
  }
  saved ? ::setenv("LC_ALL", before.c_str(), 1) : ::unsetenv("LC_ALL");
  EXPECT_EQ(plainNumber(1234567, 3), L"1234.567");
}

} // namespace
