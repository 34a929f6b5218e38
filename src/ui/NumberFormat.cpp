#include "ui/NumberFormat.h"

#include <string>

namespace {

// The decimal digits of `number` (narrow ones, widened: std::to_wstring would link the C runtime's
// wide formatting, some 12 KiB of the program).
std::wstring digits(std::uint64_t number) {
  const std::string narrow = std::to_string(number);
  return std::wstring(narrow.begin(), narrow.end());
}

} // namespace

std::wstring plainNumber(std::uint64_t scaled, unsigned decimals) {
  std::uint64_t divisor = 1;
  for (unsigned i = 0; i < decimals && i < 3; ++i) {
    divisor *= 10;
  }
  std::wstring text = digits(scaled / divisor);
  if (divisor > 1) {
    text += L"." + digits(scaled % divisor + divisor).substr(1); // leading zeros kept
  }
  return text;
}
