#include "events/JournalEntry.h"

#include <cwchar>
#include <limits>

#include "utils/JsonParse.h"

namespace {

const char kFirstLine[] = "quillmere-event 1\n";
const char kEnvironmentKey[] = "environment=";
// The environments' names as entries carry them, in the order of Environment's values: the
// stored form, which stays whatever the log calls them.
const char* const kEnvironmentNames[] = {"DEV", "INTEGRATION", "SANDBOX", "PRODUCTION"};
const wchar_t kEntrySuffix[] = L".event";
const wchar_t kPendingSuffix[] = L".new";
constexpr std::size_t kTimeDigits = 20;
constexpr std::size_t kTagDigits = 8;
constexpr std::size_t kNumberDigits = 6;
constexpr std::size_t kNameLength = kTimeDigits + 1 + kTagDigits + 1 + kNumberDigits + 6;

// `value` as exactly `digits` decimal digits (the leading ones 0).
std::wstring fixedDecimal(std::uint64_t value, std::size_t digits) {
  std::wstring text(digits, L'0');
  for (std::size_t i = digits; i > 0 && value > 0; --i, value /= 10) {
    text[i - 1] = static_cast<wchar_t>(L'0' + value % 10);
  }
  return text;
}

// Whether `text` from `at` holds `count` characters, each one of `digits`.
bool allOf(const std::wstring& text, std::size_t at, std::size_t count, const wchar_t* digits) {
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] == L'\0' || std::wcschr(digits, text[i]) == nullptr) {
      return false;
    }
  }
  return true;
}

} // namespace

std::wstring journalEntryName(std::int64_t time, const std::wstring& runTag, std::uint32_t number) {
  return fixedDecimal(static_cast<std::uint64_t>(time < 0 ? 0 : time), kTimeDigits) + L"-" +
         runTag + L"-" + fixedDecimal(number, kNumberDigits) + kEntrySuffix;
}

bool parseJournalEntryName(const std::wstring& name, std::int64_t& time, bool pending) {
  const std::size_t length = kNameLength + (pending ? 4 : 0);
  const std::size_t tagAt = kTimeDigits + 1;
  const std::size_t numberAt = tagAt + kTagDigits + 1;
  const std::wstring suffix = std::wstring(kEntrySuffix) + (pending ? kPendingSuffix : L"");
  if (name.size() != length || name.compare(length - suffix.size(), suffix.size(), suffix) != 0 ||
      name[tagAt - 1] != L'-' || name[numberAt - 1] != L'-' ||
      !allOf(name, 0, kTimeDigits, L"0123456789") ||
      !allOf(name, tagAt, kTagDigits, L"0123456789abcdef") ||
      !allOf(name, numberAt, kNumberDigits, L"0123456789")) {
    return false;
  }
  std::uint64_t value = 0;
  const auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  for (std::size_t i = 0; i < kTimeDigits; ++i) {
    const auto digit = static_cast<std::uint64_t>(name[i] - L'0');
    if (value > (largest - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
  }
  time = static_cast<std::int64_t>(value);
  return true;
}

std::string journalEntryText(Environment environment, const std::string& body) {
  const auto index = static_cast<std::size_t>(environment);
  return kFirstLine + std::string(kEnvironmentKey) + kEnvironmentNames[index < 4 ? index : 3] +
         "\n\n" + body;
}

bool parseJournalEntry(const std::string& bytes, Environment& environment, std::string& body) {
  const std::string head = kFirstLine + std::string(kEnvironmentKey);
  const std::size_t end = bytes.find("\n\n");
  if (bytes.compare(0, head.size(), head) != 0 || end == std::string::npos ||
      end > kMaxJournalHeadBytes || bytes.size() - end - 2 > kMaxJournalBodyBytes) {
    return false;
  }
  const std::string name = bytes.substr(head.size(), end - head.size());
  bool known = false;
  for (std::uint32_t value = 0; value < 4 && !known; ++value) {
    environment = static_cast<Environment>(value);
    known = name == kEnvironmentNames[value];
  }
  body = bytes.substr(end + 2);
  try {
    return known && parseJson(body).is_object();
  } catch (...) {
    return false; // no JSON, or more than the reader's nesting allows
  }
}
