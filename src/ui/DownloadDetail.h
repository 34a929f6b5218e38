// The detail line under the status while the setup downloads, in the user's language: the bytes
// held and in all ("12.4 MB of 150 MB"), the speed ("3.1 MB/s") and the time still to wait
// ("about 40 seconds left"), or that the download waits for the network, or counts down to its
// next attempt. Sizes count in units of 1024 bytes, as Windows writes them, with the number as the
// user's locale writes it (NumberFormat.h) and the unit of the language's texts.
#pragma once

#include <cstdint>
#include <string>

#include "ui/DownloadMeter.h"

// `bytes` as the language writes a size: "512 B", "900 KB", "12.4 MB", "150 MB", "1.2 GB" (one
// decimal below 100 of a unit, none from 100 on; from 1000 of a unit on, the next unit).
std::wstring sizeText(std::uint64_t bytes);

// "12.4 MB of 150 MB", or only the bytes held while the total is not known.
std::wstring progressText(std::uint64_t done, std::uint64_t total);

// The time still to wait: "a few seconds left" up to 5 s, then "about N seconds left" in fives
// up to 50 s, "about N minutes left" (from 1) up to an hour and a half, "about N hours left";
// empty for a time that is not known (-1).
std::wstring timeLeftText(std::int64_t seconds);

// The detail line of `reading`: its progress, then its speed and time left where known, each part
// after " · "; the progress and "Waiting for the network…" when it is stalled.
std::wstring detailLine(const DownloadReading& reading);

// The line between two attempts: the progress of `reading` and "Connection lost. Trying again in
// N s" for `seconds` left.
std::wstring countdownLine(const DownloadReading& reading, int seconds);
