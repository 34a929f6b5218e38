// Which plural form of a language a whole number takes (CLDR's cardinal rules, for the 29
// languages of the installer's texts): the texts that hold a number have one line per form
// ("TimeLeftMinutes.few"), and tools/packtexts checks that each language has exactly its forms.
#pragma once

#include <cstdint>
#include <string>

// The form of the whole number `n` in the language `language` (a tag of the texts, "ru-ru"):
// "zero", "one", "two", "few", "many" or "other". A language without a rule of its own counts as
// English ("one" for 1, "other" for every other number).
const char* pluralForm(const std::wstring& language, std::uint64_t n);
