#include "utils/net/BodyLimit.h"

#include <limits>

#include "utils/net/RangeHeaders.h"

namespace {

// The whole length an answer announces, given that its body starts at byte `from` of the file;
// false when it announces none that reads.
bool announcedLength(const DownloadMetrics& metrics, std::uint64_t from, std::uint64_t& length) {
  ContentRange range;
  if (metrics.response_code == 206 && parseContentRange(metrics.contentRange, range)) {
    length = range.total;
    return true;
  }
  if (metrics.contentLength < 0 || static_cast<std::uint64_t>(metrics.contentLength) >
                                       std::numeric_limits<std::uint64_t>::max() - from) {
    return false;
  }
  length = from + static_cast<std::uint64_t>(metrics.contentLength);
  return true;
}

} // namespace

std::uint64_t bodyLimit(std::int64_t expected, std::uint64_t max) {
  if (expected >= 0) {
    return static_cast<std::uint64_t>(expected);
  }
  return max > 0 ? max : std::numeric_limits<std::uint64_t>::max();
}

std::string refusedLength(const DownloadMetrics& metrics, std::uint64_t from, std::int64_t expected,
                          std::uint64_t max) {
  std::uint64_t length = 0;
  if (metrics.response_code < 200 || metrics.response_code > 299 ||
      !announcedLength(metrics, from, length)) {
    return std::string();
  }
  if (expected >= 0 && length != static_cast<std::uint64_t>(expected)) {
    return "the answer announces " + std::to_string(length) + " bytes, not the " +
           std::to_string(expected) + " expected";
  }
  if (length > bodyLimit(expected, max)) {
    return "the answer announces " + std::to_string(length) + " bytes, more than the limit of " +
           std::to_string(max);
  }
  return std::string();
}
