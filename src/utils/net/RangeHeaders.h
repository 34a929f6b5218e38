// The headers of a download that continues where an earlier transfer stopped: the byte range an
// answer says it carries, and the validator that ties the continuation to the same file.
#pragma once

#include <cstdint>
#include <string>

// The bytes a partial answer (HTTP 206) carries: FIRST to LAST (inclusive) of a file of TOTAL.
struct ContentRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t total = 0;
};

// Reads a Content-Range value of the form "bytes FIRST-LAST/TOTAL" (spaces around it allowed)
// into `range`. False, `range` unspecified, for anything else: another unit, an unsatisfied range
// ("*/TOTAL"), an unknown total ("/*"), LAST before FIRST or not below TOTAL, a number of more
// than 18 digits, signs or any other character.
bool parseContentRange(const std::string& value, ContentRange& range);

// The validator that a later request's If-Range may carry for the file an answer described: its
// strong ETag (`etag` in double quotes; a weak "W/..." never, as a weak tag does not promise the
// same bytes), else its `lastModified` date where the answer had no ETag at all. Empty when
// neither serves, or when the chosen value is longer than 200 characters or holds a character
// that no header may carry back (control characters, non-ASCII bytes).
std::string resumeValidator(const std::string& etag, const std::string& lastModified);
