#include "events/JournalEntry.h"

#include <gtest/gtest.h>

#include "utils/TextConversion.h"

namespace {

constexpr std::int64_t kEntryNow = 17000000000000000LL; // 100 ns units since 1970: late 2023
const std::wstring kEntryTag = L"0123abcd";

TEST(JournalEntryName, IsReadStrictly) {
  std::int64_t time = 0;
  const std::wstring name = journalEntryName(kEntryNow, kEntryTag, 42);
  EXPECT_EQ(name, L"00017000000000000000-0123abcd-000042.event");
  ASSERT_TRUE(parseJournalEntryName(name, time));
  EXPECT_EQ(time, kEntryNow);
  EXPECT_TRUE(parseJournalEntryName(name + L".new", time, true));
  EXPECT_FALSE(parseJournalEntryName(name + L".new", time));
  EXPECT_FALSE(parseJournalEntryName(name, time, true));
  const wchar_t* const refused[] = {
      L"",
      L"0017000000000000000-0123abcd-000042.event",
      L"00017000000000000000-0123ABCD-000042.event",
      L"00017000000000000000_0123abcd-000042.event",
      L"00017000000000000000-0123abcd-00004x.event",
      L"00017000000000000000-0123abcd-000042.evenT",
      L"99999999999999999999-0123abcd-000042.event",
      L"0001700000000000000 -0123abcd-000042.event",
  };
  for (const wchar_t* text : refused) {
    EXPECT_FALSE(parseJournalEntryName(text, time)) << toUtf8(text);
  }
}

// What one run writes, a later one reads back, for every environment; the stored names stay
// fixed.
TEST(JournalEntry, IsReadBackAsWritten) {
  const std::pair<Environment, const char*> environments[] = {
      {Environment::DEV, "DEV"},
      {Environment::INTEGRATION, "INTEGRATION"},
      {Environment::SANDBOX, "SANDBOX"},
      {Environment::PRODUCTION, "PRODUCTION"}};
  const std::string body = "{\"type\":\"installer_close\",\"error\":\"\\u00e9\\n\"}";
  for (const auto& environment : environments) {
    const std::string text = journalEntryText(environment.first, body);
    EXPECT_EQ(text,
              std::string("quillmere-event 1\nenvironment=") + environment.second + "\n\n" + body);
    Environment read = Environment::PRODUCTION;
    std::string readBody;
    ASSERT_TRUE(parseJournalEntry(text, read, readBody)) << environment.second;
    EXPECT_EQ(read, environment.first);
    EXPECT_EQ(readBody, body);
  }
  Environment read = Environment::PRODUCTION;
  std::string readBody;
  EXPECT_FALSE(parseJournalEntry(
      "quillmere-event 1\nenvironment=" + std::string(80, 'D') + "\n\n{}", read, readBody));
}

} // namespace
