#include "utils/net/RangeHeaders.h"

#include "utils/StringUtils.h"

namespace {

// At most 18 digits: every such number fits a signed 64-bit offset.
constexpr std::size_t kMaxDigits = 18;
constexpr std::size_t kMaxValidator = 200;

// Reads the decimal number at `at` of `text` into `number` and moves `at` past it. False when no
// digit is there or more than kMaxDigits are.
bool readNumber(const std::string& text, std::size_t& at, std::uint64_t& number) {
  const std::size_t start = at;
  number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    if (at - start == kMaxDigits) {
      return false;
    }
    number = number * 10 + static_cast<std::uint64_t>(text[at] - '0');
    ++at;
  }
  return at > start;
}

// Whether `at` is at `expected` in `text`; moves past it when it is.
bool readChar(const std::string& text, std::size_t& at, char expected) {
  if (at < text.size() && text[at] == expected) {
    ++at;
    return true;
  }
  return false;
}

// Whether every character of `value` may go back into a request header as it stands.
bool isHeaderSafe(const std::string& value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7e) {
      return false;
    }
  }
  return true;
}

} // namespace

bool parseContentRange(const std::string& value, ContentRange& range) {
  const std::string text = trimChars(value, " \t");
  if (text.compare(0, 6, "bytes ") != 0) {
    return false;
  }
  std::size_t at = 6;
  while (readChar(text, at, ' ')) {
  }
  return readNumber(text, at, range.first) && readChar(text, at, '-') &&
         readNumber(text, at, range.last) && readChar(text, at, '/') &&
         readNumber(text, at, range.total) && at == text.size() && range.first <= range.last &&
         range.last < range.total;
}

bool parseContentLength(const std::string& value, std::uint64_t& length) {
  const std::string text = trimChars(value, " \t");
  std::size_t at = 0;
  return readNumber(text, at, length) && at == text.size();
}

std::string resumeValidator(const std::string& etag, const std::string& lastModified) {
  const std::string tag = trimChars(etag, " \t");
  const std::string date = trimChars(lastModified, " \t");
  std::string chosen;
  if (!tag.empty()) {
    // A strong tag is a quoted string; the quotes are part of the validator.
    const bool strong = tag.size() >= 2 && tag.front() == '"' && tag.back() == '"' &&
                        tag.find('"', 1) == tag.size() - 1;
    chosen = strong ? tag : std::string();
  } else {
    chosen = date;
  }
  return chosen.size() <= kMaxValidator && isHeaderSafe(chosen) ? chosen : std::string();
}
