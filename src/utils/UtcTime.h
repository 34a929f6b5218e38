// Reading a point in time written as an RFC 3339 date and time.
#pragma once

#include <cstdint>
#include <string>

// Reads an RFC 3339 date-time ("2026-12-13T22:51:22Z", "2026-12-13t22:51:22.5+01:00"): four-digit
// year from 1970 to 9999, a day that exists in its month (leap years counted), hours 00 to 23,
// minutes 00 to 59, seconds 00 to 60 (a leap second counts as the next second's start), optional
// fractional seconds (dropped), and "Z" or a numeric offset of at most 23:59 ("T" and "Z" in
// either letter case). On success stores the seconds since 1970-01-01 00:00 UTC in
// `secondsSinceEpoch` and returns true; any other text (blanks around it, a missing zone, a date
// without a time) returns false and leaves it alone.
bool parseRfc3339(const std::string& text, std::int64_t& secondsSinceEpoch);
