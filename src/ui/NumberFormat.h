// Numbers as the user's locale writes them: its decimal separator and digit grouping, taken from
// the system (Windows: GetNumberFormatW for the user's locale; POSIX: the locale the environment
// names, as LC_NUMERIC takes it).
#pragma once

#include <cstdint>
#include <string>

// The fixed-point number `scaled` / 10^`decimals` (at most 3 decimals) written with exactly
// `decimals` digits after the locale's decimal separator and the whole part grouped as the locale
// groups it: formatNumber(124, 1) is "12.4" in English, "12,4" in German. Falls back to "." and no
// grouping when the system cannot say.
std::wstring formatNumber(std::uint64_t scaled, unsigned decimals);

// The plain form of formatNumber's number ("12.4", no grouping), which the system's formatting
// starts from.
std::wstring plainNumber(std::uint64_t scaled, unsigned decimals);
