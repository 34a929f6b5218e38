#include "campaign/CampaignRecord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HexDecode, TwoDigitsPerByteOfEitherCase) {
  const struct {
    std::string text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"4a", "J"},
      {"4A", "J"},
      {"4a4", "J"},
      {"00ff7F", std::string("\0\xff\x7f", 3)},
      {"0123456789abcdefABCDEF", "\x01\x23\x45\x67\x89\xab\xcd\xef\xab\xcd\xef"},
      {"zz", ""},
      {"4g", ""},
      {"4a4g", ""},
      {"4a ", ""},
      {"-1", ""},
      // The neighbours of the digit ranges.
      {"/0", ""},
      {":0", ""},
      {"@0", ""},
      {"G0", ""},
      {"`0", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hexDecode(c.text), c.bytes) << c.text;
  }
}

} // namespace
