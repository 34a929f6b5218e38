// Stands in for Windows' number formatting with the locale that the environment names (LC_ALL,
// LC_NUMERIC or LANG, as setlocale(LC_NUMERIC, "") takes it), without changing the process's own.
#include "ui/NumberFormat.h"

#include <langinfo.h>
#include <locale.h>

#include "utils/TextConversion.h"

namespace {

// The text of `item` in the environment's numeric locale; `fallback` when it has none.
std::wstring localeText(nl_item item, const wchar_t* fallback) {
  const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    return fallback;
  }
  const std::wstring text = toUtf16Lenient(::nl_langinfo_l(item, locale));
  ::freelocale(locale);
  return text.empty() && item == RADIXCHAR ? fallback : text;
}

} // namespace

std::wstring formatNumber(std::uint64_t scaled, unsigned decimals) {
  const std::wstring plain = plainNumber(scaled, decimals);
  const std::size_t point = plain.find(L'.');
  std::wstring whole = plain.substr(0, point);
  const std::wstring separator = localeText(THOUSEP, L"");
  for (std::size_t at = whole.size(); !separator.empty() && at > 3; at -= 3) {
    whole.insert(at - 3, separator);
  }
  return point == std::wstring::npos ? whole
                                     : whole + localeText(RADIXCHAR, L".") + plain.substr(point + 1);
}
