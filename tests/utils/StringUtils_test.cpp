#include "utils/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Pieces = std::vector<std::string>;

TEST(StringUtils, SplitKeepsEveryPiece) {
  const struct {
    std::string text, separator;
    Pieces pieces;
  } cases[] = {
      {"2.10.0", ".", {"2", "10", "0"}},
      {"a..b", ".", {"a", "", "b"}},
      {"", ".", {""}},
      {"nodot", ".", {"nodot"}},
      {".", ".", {"", ""}},
      {"x-cache: HIT", ":", {"x-cache", " HIT"}},
      {"a::b::", "::", {"a", "b", ""}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitString(c.text, c.separator), c.pieces) << c.text;
  }
}

TEST(StringUtils, JoinIsTheInverseOfSplit) {
  EXPECT_EQ(joinStrings({}, "."), "");
  EXPECT_EQ(joinStrings({""}, "."), "");
  EXPECT_EQ(joinStrings({"2", "10", "0"}, "."), "2.10.0");
  for (const std::string text : {"1.2.3", "..", "", "a"}) {
    EXPECT_EQ(joinStrings(splitString(text, "."), "."), text);
  }
}

TEST(StringUtils, TrimRemovesOnlyTheSetAtTheEnds) {
  EXPECT_EQ(trimChars("  HIT from x  ", " "), "HIT from x");
  EXPECT_EQ(trimChars("    ", " "), "");
  EXPECT_EQ(trimChars("", " "), "");
  EXPECT_EQ(trimChars("\tvalue\r\n", " "), "\tvalue\r\n");
  EXPECT_EQ(trimChars("--a-b--", "-"), "a-b");
  EXPECT_EQ(trimRightChars(L"C:\\dir\\\\", L"\\"), L"C:\\dir");
  EXPECT_EQ(trimRightChars(L"\\\\", L"\\"), L"");
  EXPECT_EQ(trimRightChars(L"\\dir", L"\\"), L"\\dir");
}

TEST(StringUtils, LowerCaseMapsAsciiCapitalsOnly) {
  EXPECT_EQ(toLowerCase(std::string("X-Cache-REMOTE 09_Z")), "x-cache-remote 09_z");
  EXPECT_EQ(toLowerCase(std::string("\xC3\x84")), "\xC3\x84");
  EXPECT_EQ(toLowerCase(std::wstring(L"DE-De \u00C4\u0130")), L"de-de \u00C4\u0130");
}

TEST(StringUtils, PercentEncodingKeepsOnlyTheUnreservedCharacters) {
  const struct {
    std::string text, encoded;
  } cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"123", "123"},
      {" \"#%&'()*+,/:;<=>?@[\\]^`{|}", "%20%22%23%25%26%27%28%29%2A%2B%2C%2F%3A%3B%3C%3D%3E%3F%40"
                                        "%5B%5C%5D%5E%60%7B%7C%7D"},
      {"%41", "%2541"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x7F\x80\xFF", "%7F%80%FF"},
      {"\xC3\xA4\xE2\x82\xAC", "%C3%A4%E2%82%AC"}, // U+00E4, U+20AC
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentEncode(c.text), c.encoded) << c.text;
  }
}

// A Content-Length and the kept download's record read their numbers so.
TEST(StringUtils, DecimalIsDigitsOnly) {
  std::uint64_t length = 0;
  EXPECT_TRUE(parseDecimal(" 268435456\r", length) == false); // a line end is no digit
  EXPECT_TRUE(parseDecimal(" 268435456 ", length));
  EXPECT_EQ(length, 268435456u);
  for (const char* bad : {"", "-1", "1e9", "12 34", "0x10", "1234567890123456789"}) {
    EXPECT_FALSE(parseDecimal(bad, length)) << bad;
  }
}

} // namespace
