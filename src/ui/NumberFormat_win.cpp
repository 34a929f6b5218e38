#include "ui/NumberFormat.h"

#include <windows.h>

namespace {

// A number of the user's locale; `fallback` when it has none.
UINT localeNumber(LCTYPE kind, UINT fallback) {
  DWORD value = 0;
  return ::GetLocaleInfoW(LOCALE_USER_DEFAULT, kind | LOCALE_RETURN_NUMBER,
                          reinterpret_cast<LPWSTR>(&value), sizeof value / sizeof(wchar_t)) > 0
             ? value
             : fallback;
}

} // namespace

std::wstring formatNumber(std::uint64_t scaled, unsigned decimals) {
  const std::wstring plain = plainNumber(scaled, decimals);
  wchar_t decimal[8] = L".";
  wchar_t thousand[8] = L",";
  wchar_t grouping[16] = L"3;0";
  ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, 8);
  ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousand, 8);
  ::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping, 16);
  NUMBERFMTW format = {};
  format.NumDigits = decimals < 3 ? decimals : 3;
  format.LeadingZero = localeNumber(LOCALE_ILZERO, 1);
  // "3;0" is grouping by threes (3), "3;2;0" Indian grouping (32).
  const UINT first = grouping[0] >= L'0' && grouping[0] <= L'9' ? grouping[0] - L'0' : 3;
  const UINT second = grouping[2] >= L'1' && grouping[2] <= L'9' ? grouping[2] - L'0' : 0;
  format.Grouping = second != 0 ? first * 10 + second : first;
  format.lpDecimalSep = decimal;
  format.lpThousandSep = thousand;
  format.NegativeOrder = 1;
  wchar_t out[64] = {};
  const int length = ::GetNumberFormatW(LOCALE_USER_DEFAULT, 0, plain.c_str(), &format, out, 64);
  return length > 1 ? std::wstring(out, static_cast<std::size_t>(length - 1)) : plain;
}
