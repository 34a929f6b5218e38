#include "utils/net/RangeHeaders.h"

#include "utils/StringUtils.h"

namespace {

constexpr std::size_t kMaxValidator = 200;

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
  return readDecimal(text, at, range.first) && readChar(text, at, '-') &&
         readDecimal(text, at, range.last) && readChar(text, at, '/') &&
         readDecimal(text, at, range.total) && at == text.size() && range.first <= range.last &&
         range.last < range.total;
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
