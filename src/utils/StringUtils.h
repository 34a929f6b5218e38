// Small text operations shared by the parsers and the configuration code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The pieces of `text` between occurrences of `separator`, searched from the left. Empty pieces
// are kept; a text without the separator gives one piece, the empty text one empty piece. An
// empty separator gives the whole text as one piece.
std::vector<std::string> splitString(const std::string& text, const std::string& separator);

// The pieces joined with `separator` between neighbours; the empty text for no pieces.
std::string joinStrings(const std::vector<std::string>& pieces, const std::string& separator);

// `text` without the trailing and then the leading characters that belong to `set`.
std::string trimChars(const std::string& text, const std::string& set);

// `text` without the trailing characters that belong to `set`.
std::wstring trimRightChars(const std::wstring& text, const std::wstring& set);

// Maps the ASCII capitals A to Z to a to z and leaves every other byte or unit as it is (what the
// C runtime's towlower does in the default "C" locale, on every platform alike).
std::string toLowerCase(const std::string& text);
std::wstring toLowerCase(const std::wstring& text);

// The value 0 to 15 of the hexadecimal digit `c` ("0"-"9", "a"-"f", "A"-"F"); -1 for any other
// character.
int hexDigitValue(char c);

// Reads the decimal number at `at` of `text` into `number` and moves `at` past its digits. At most
// 18 digits, so that every number read fits a signed 64-bit offset. False when no digit is there
// or more than 18 are (then `at` and `number` are unspecified).
bool readDecimal(const std::string& text, std::size_t& at, std::uint64_t& number);

// `text` as one decimal number (readDecimal's digits, blanks and tabs around allowed) in `number`.
// False, `number` unspecified, for anything else: no digits, signs, other characters, more than
// 18 digits.
bool parseDecimal(const std::string& text, std::uint64_t& number);

// `text` (UTF-8) percent-encoded for a URL's query (RFC 3986): the unreserved characters
// A-Z a-z 0-9 "-" "." "_" "~" stay as they are, every other byte becomes "%" and its two
// upper-case hexadecimal digits. Encodes bytes, so it takes any text, valid UTF-8 or not.
std::string percentEncode(const std::string& text);
