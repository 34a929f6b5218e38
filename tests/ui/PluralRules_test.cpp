#include "ui/PluralRules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each language's form of some whole numbers, as CLDR's cardinal rules give them.
TEST(PluralRules, EachLanguageTakesItsOwnForms) {
  const struct {
    const wchar_t* language;
    std::uint64_t n;
    const char* form;
  } cases[] = {
      {L"en-gb", 1, "one"},   {L"en-gb", 0, "other"},  {L"en-gb", 21, "other"},
      {L"de-de", 1, "one"},   {L"de-de", 2, "other"},  {L"fr-fr", 0, "one"},
      {L"fr-fr", 1, "one"},   {L"fr-fr", 2, "other"},  {L"pt-br", 0, "one"},
      {L"pt-pt", 0, "other"}, {L"ru-ru", 1, "one"},    {L"ru-ru", 21, "one"},
      {L"ru-ru", 11, "many"}, {L"ru-ru", 2, "few"},    {L"ru-ru", 24, "few"},
      {L"ru-ru", 12, "many"}, {L"ru-ru", 5, "many"},   {L"ru-ru", 0, "many"},
      {L"pl-pl", 1, "one"},   {L"pl-pl", 21, "many"},  {L"pl-pl", 22, "few"},
      {L"pl-pl", 13, "many"}, {L"cs-cz", 4, "few"},    {L"cs-cz", 5, "other"},
      {L"sk-sk", 1, "one"},   {L"hr-hr", 31, "one"},   {L"hr-hr", 11, "other"},
      {L"sr-latn", 3, "few"}, {L"sr-latn", 15, "other"}, {L"ro-ro", 1, "one"},
      {L"ro-ro", 0, "few"},   {L"ro-ro", 19, "few"},   {L"ro-ro", 20, "other"},
      {L"ro-ro", 101, "few"}, {L"he-il", 2, "two"},    {L"he-il", 20, "other"},
      {L"ar-ae", 0, "zero"},  {L"ar-ae", 2, "two"},    {L"ar-ae", 10, "few"},
      {L"ar-ae", 11, "many"}, {L"ar-ae", 99, "many"},  {L"ar-ae", 100, "other"},
      {L"ar-ae", 103, "few"}, {L"ja-jp", 1, "other"},  {L"zh-tw", 1, "other"},
      {L"xx-yy", 1, "one"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(pluralForm(c.language, c.n), c.form)
        << std::string(c.language, c.language + std::wcslen(c.language)) << " " << c.n;
  }
}

} // namespace
