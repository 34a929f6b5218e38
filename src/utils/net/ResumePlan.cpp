#include "utils/net/ResumePlan.h"

#include "utils/net/RangeHeaders.h"

namespace {

// The plan for a 206 to a request for the bytes from `from` on.
BodyPlan planPartialAnswer(const DownloadMetrics& metrics, std::uint64_t from,
                           const PartialDownload& partial) {
  ContentRange range;
  if (!parseContentRange(metrics.contentRange, range)) {
    return {BodyAction::Restart, "the server's partial answer names no usable range"};
  }
  if (range.total != partial.total) {
    return {BodyAction::Restart, "the file on the server is now " + std::to_string(range.total) +
                                     " bytes long, not " + std::to_string(partial.total)};
  }
  if (range.first != from || range.last + 1 != range.total) {
    return {BodyAction::Restart, "the server sent bytes " + std::to_string(range.first) + "-" +
                                     std::to_string(range.last) + ", not the rest from " +
                                     std::to_string(from)};
  }
  return {BodyAction::Append, std::string()};
}

} // namespace

BodyPlan planBody(const DownloadMetrics& metrics, std::uint64_t from,
                  const PartialDownload& partial) {
  if (metrics.response_code < 200 || metrics.response_code > 299) {
    return {BodyAction::Discard, std::string()};
  }
  if (from == 0) {
    return {BodyAction::Replace, std::string()};
  }
  if (metrics.response_code == 206) {
    return planPartialAnswer(metrics, from, partial);
  }
  // The server ignored the range (or the file changed, which If-Range turns into the whole file).
  return {BodyAction::Replace, "the server sent the whole file"};
}

PartialDownload describeWholeFile(const DownloadMetrics& metrics) {
  PartialDownload file;
  file.validator = resumeValidator(metrics.etag, metrics.lastModified);
  file.total = metrics.contentLength > 0 ? static_cast<std::uint64_t>(metrics.contentLength) : 0;
  return file;
}
