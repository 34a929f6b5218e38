#include "utils/JsonParse.h"

#include <gtest/gtest.h>

// The same values and the same errors as the library's own parse, for what the installer reads.
TEST(JsonParse, ReadsOneValueAndRefusesTheRestAsTheLibraryDoes) {
  for (const char* text : {R"({"version": "2.10.0", "full": {"url": "a.exe", "size": 5}})",
                           "[1, 2.5, true, null]", R"("caf\u00e9")", " 7 "}) {
    EXPECT_EQ(parseJson(text), nlohmann::json::parse(text)) << text;
  }
  for (const char* text : {"", "{", R"({"a": 1} x)", "[1,]", "nul", "\"\x01\"", "1 2"}) {
    EXPECT_THROW(parseJson(text), nlohmann::json::parse_error) << text;
  }
}
