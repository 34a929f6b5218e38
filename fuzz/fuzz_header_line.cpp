// The response header callback of the download engine on arbitrary lines: it must take every line
// whole, leave the cache fields as single words and every kept value bounded; what a continued
// download reads of the headers (the range, the validator, the plan for the body) must hold for
// whatever the line said, and so must the length it announces against the download's limit.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "utils/net/BodyLimit.h"
#include "utils/net/DownloadCallbacks.h"
#include "utils/net/RangeHeaders.h"
#include "utils/net/ResumePlan.h"

namespace {

void checkWord(const std::string& word) {
  QM_FUZZ_CHECK(word.find(' ') == std::string::npos, "a field is one word");
  QM_FUZZ_CHECK(word.find(':') == std::string::npos, "a field lies within its header's value");
}

// The continuation's readings of the headers in `metrics`.
void checkContinuation(const DownloadMetrics& metrics) {
  ContentRange range;
  if (parseContentRange(metrics.contentRange, range)) {
    QM_FUZZ_CHECK(range.first <= range.last && range.last < range.total,
                  "a range lies in its file");
  }
  const std::string validator = resumeValidator(metrics.etag, metrics.lastModified);
  QM_FUZZ_CHECK(validator.size() <= 200, "a validator is bounded");
  for (const char c : validator) {
    QM_FUZZ_CHECK(c >= 0x20 && c <= 0x7e, "a validator may go back into a header");
  }
  PartialDownload partial;
  partial.validator = "\"v\"";
  partial.total = 1000;
  partial.held = 400;
  const BodyPlan plan = planBody(metrics, 400, partial);
  QM_FUZZ_CHECK(plan.action != BodyAction::Append || (range.first == 400 && range.total == 1000),
                "only the rest of the same file is appended");
  // An answer that announces a length never passes as another one.
  if (refusedLength(metrics, 400, 1000, 0).empty() && metrics.response_code == 206 &&
      parseContentRange(metrics.contentRange, range)) {
    QM_FUZZ_CHECK(range.total == 1000, "a range of another file's length is refused");
  }
  if (refusedLength(metrics, 0, -1, 65536).empty() && metrics.response_code == 200 &&
      metrics.contentLength >= 0) {
    QM_FUZZ_CHECK(metrics.contentLength <= 65536, "no announced length passes the cap");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libcurl hands over lines that are not terminated: an exact-size copy lets AddressSanitizer see
  // every read past the end.
  std::vector<char> line(data, data + size);
  DownloadMetrics metrics;
  QM_FUZZ_CHECK(onHeaderLine(line.data(), 1, size, &metrics) == size, "the whole line is taken");
  for (const std::string* word : {&metrics.x_cache, &metrics.x_cache_type, &metrics.x_cache_remote,
                                  &metrics.x_cache_remote_type}) {
    checkWord(*word);
  }
  QM_FUZZ_CHECK(metrics.response_code >= 0 && metrics.response_code <= 999,
                "a status is three digits");
  for (const std::string* value : {&metrics.etag, &metrics.lastModified, &metrics.contentRange}) {
    QM_FUZZ_CHECK(value->size() <= 256, "a kept value is bounded");
  }
  checkContinuation(metrics);
  return 0;
}
