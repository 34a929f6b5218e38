#include "ui/PluralRules.h"

namespace {

// Whether the language tag `language` begins with the two letters of `code` and a hyphen.
bool isLanguage(const std::wstring& language, const wchar_t* code) {
  return language.size() > 2 && language[0] == code[0] && language[1] == code[1] &&
         language[2] == L'-';
}

// Russian's and Polish's one, few and many; the Serbo-Croatian one, few and other.
const char* slavicForm(std::uint64_t n, bool polish, const char* rest) {
  const std::uint64_t last = n % 10;
  const std::uint64_t lastTwo = n % 100;
  if (polish ? n == 1 : last == 1 && lastTwo != 11) {
    return "one";
  }
  if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) {
    return "few";
  }
  return rest;
}

const char* arabicForm(std::uint64_t n) {
  const std::uint64_t lastTwo = n % 100;
  if (n <= 2) {
    return n == 0 ? "zero" : n == 1 ? "one" : "two";
  }
  return lastTwo >= 3 && lastTwo <= 10 ? "few" : lastTwo >= 11 ? "many" : "other";
}

} // namespace

const char* pluralForm(const std::wstring& language, std::uint64_t n) {
  if (isLanguage(language, L"ja") || isLanguage(language, L"zh")) {
    return "other";
  }
  if (isLanguage(language, L"ar")) {
    return arabicForm(n);
  }
  if (isLanguage(language, L"ru")) {
    return slavicForm(n, false, "many");
  }
  if (isLanguage(language, L"pl")) {
    return slavicForm(n, true, "many");
  }
  if (isLanguage(language, L"hr") || isLanguage(language, L"sr")) {
    return slavicForm(n, false, "other");
  }
  if (isLanguage(language, L"cs") || isLanguage(language, L"sk")) {
    return n == 1 ? "one" : n >= 2 && n <= 4 ? "few" : "other";
  }
  if (isLanguage(language, L"ro")) {
    const std::uint64_t lastTwo = n % 100;
    return n == 1 ? "one" : n == 0 || (lastTwo >= 1 && lastTwo <= 19) ? "few" : "other";
  }
  if (isLanguage(language, L"he")) {
    return n == 1 ? "one" : n == 2 ? "two" : "other";
  }
  // French and Brazilian Portuguese count 0 with 1.
  if (isLanguage(language, L"fr") || language == L"pt-br") {
    return n <= 1 ? "one" : "other";
  }
  return n == 1 ? "one" : "other";
}
