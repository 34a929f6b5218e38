#include "utils/net/ResumePlan.h"

#include <gtest/gtest.h>

namespace {

DownloadMetrics answer(std::int64_t status, const std::string& range = std::string()) {
  DownloadMetrics metrics;
  metrics.response_code = status;
  metrics.contentRange = range;
  return metrics;
}

} // namespace

// A continuation appends only a 206 that carries exactly the rest of the same-length file; a
// whole file replaces; an error answer leaves the bytes held alone; anything else starts over.
TEST(ResumePlan, OnlyTheRestOfTheSameFileIsAppended) {
  PartialDownload partial;
  partial.validator = "\"v1\"";
  partial.total = 1000;
  partial.held = 600;
  const struct {
    DownloadMetrics metrics;
    std::uint64_t from;
    BodyAction action;
    const char* reason;
  } cases[] = {
      {answer(206, "bytes 600-999/1000"), 600, BodyAction::Append, ""},
      {answer(200), 600, BodyAction::Replace, "the server sent the whole file"},
      {answer(200), 0, BodyAction::Replace, ""},
      {answer(206, "bytes 0-999/1000"), 0, BodyAction::Replace, ""},
      {answer(416), 600, BodyAction::Discard, ""},
      {answer(503), 600, BodyAction::Discard, ""},
      {answer(404), 0, BodyAction::Discard, ""},
      {answer(206, "bytes 500-999/1000"), 600, BodyAction::Restart,
       "the server sent bytes 500-999, not the rest from 600"},
      {answer(206, "bytes 600-799/1000"), 600, BodyAction::Restart,
       "the server sent bytes 600-799, not the rest from 600"},
      {answer(206, "bytes 600-1199/1200"), 600, BodyAction::Restart,
       "the file on the server is now 1200 bytes long, not 1000"},
      {answer(206, "bytes 600-999/*"), 600, BodyAction::Restart,
       "the server's partial answer names no usable range"},
      {answer(206), 600, BodyAction::Restart, "the server's partial answer names no usable range"},
  };
  for (const auto& c : cases) {
    const BodyPlan plan = planBody(c.metrics, c.from, partial);
    EXPECT_EQ(plan.action, c.action) << c.metrics.response_code << " " << c.metrics.contentRange;
    EXPECT_EQ(plan.reason, c.reason) << c.metrics.response_code << " " << c.metrics.contentRange;
  }
}

TEST(ResumePlan, AWholeFileTellsItsValidatorAndLength) {
  DownloadMetrics metrics = answer(200);
  metrics.etag = "\"v2\"";
  metrics.lastModified = "Sun, 13 Dec 2026 10:00:00 GMT";
  metrics.contentLength = 4096;
  PartialDownload file = describeWholeFile(metrics);
  EXPECT_EQ(file.validator, "\"v2\"");
  EXPECT_EQ(file.total, 4096u);
  EXPECT_EQ(file.held, 0u);
  // No length (a chunked body, say): nothing to continue later.
  metrics.contentLength = -1;
  metrics.etag = "W/\"weak\"";
  file = describeWholeFile(metrics);
  EXPECT_EQ(file.validator, "");
  EXPECT_EQ(file.total, 0u);
}
