// What the demo client remembers of its starts, beside the program, so tests and the demo can tell
// how the shell opened it: one line per start in "qmclient-launches.txt" (the URL), and one line
// per start in "qmclient-arguments.jsonl" (every argument the program received, a JSON array).
#pragma once

#include <string>
#include <vector>

// Appends the first of `arguments` (the URL, or the empty text when there is none) as a UTF-8
// line to the launch record, and all of them as a JSON array line to the argument record.
void recordLaunch(const std::vector<std::wstring>& arguments);
