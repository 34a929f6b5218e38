// The form of an events journal's entry (EventJournal.h): its file name and its bytes, written
// by one run and read back by a later one, maybe of another version, so both are read strictly.
//
// The name is "<time>-<run>-<number>.event": the time it was written in 100-nanosecond units
// since 1970 (20 digits), a random tag of the run that wrote it (8 lowercase hexadecimal digits:
// two runs at once never share a name) and the run's count of entries (6 digits), so that the
// names sort oldest first; "<name>.new" while it is being written. The bytes are
// "quillmere-event 1", "environment=<DEV|INTEGRATION|SANDBOX|PRODUCTION>", an empty line (each
// line ended by LF alone) and the event's body as it was dispatched, a JSON object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/Environment.h"

// The longest event body an entry holds.
inline constexpr std::size_t kMaxJournalBodyBytes = 64 * 1024;
// The most bytes an entry's lines before the body take.
inline constexpr std::size_t kMaxJournalHeadBytes = 64;

// The entry name of an event written at `time` (100-nanosecond units since 1970; a negative one
// is taken as 0) by the run `runTag` (8 lowercase hexadecimal digits) as its `number`th entry
// (below 1,000,000).
std::wstring journalEntryName(std::int64_t time, const std::wstring& runTag, std::uint32_t number);

// Whether `name` is an entry name of that form; its time goes to `time`. With `pending`, the name
// of an entry being written ("<entry>.new") is asked for instead.
bool parseJournalEntryName(const std::wstring& name, std::int64_t& time, bool pending = false);

// The bytes of an entry for the event `body` of `environment` (DEV to PRODUCTION).
std::string journalEntryText(Environment environment, const std::string& body);

// Reads an entry's `bytes` into `environment` and `body`: false for anything but the form
// journalEntryText writes with a body of at most kMaxJournalBodyBytes that is one JSON object.
bool parseJournalEntry(const std::string& bytes, Environment& environment, std::string& body);
