#include "utils/net/BodyLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/net/DownloadEngine.h"
#include "utils/net/SystemDownload.h"

namespace {

DownloadMetrics answer(std::int64_t status, std::int64_t length, const std::string& range = "") {
  DownloadMetrics metrics;
  metrics.response_code = status;
  metrics.contentLength = length;
  metrics.contentRange = range;
  return metrics;
}

// What an answer announces is judged against the length the caller expects, or against the cap
// where it expects none; an answer that announces nothing, or an error answer (never written), is
// not refused here.
TEST(BodyLimit, AnAnswerIsJudgedByTheLengthItAnnounces) {
  const struct {
    const char* name;
    DownloadMetrics metrics;
    std::uint64_t from;
    std::int64_t expected;
    std::uint64_t max;
    std::string refusal;
  } cases[] = {
      {"the expected length", answer(200, 1000), 0, 1000, 0, ""},
      {"another length", answer(200, 2000), 0, 1000, 0,
       "the answer announces 2000 bytes, not the 1000 expected"},
      {"a shorter one", answer(200, 10), 0, 1000, 0,
       "the answer announces 10 bytes, not the 1000 expected"},
      {"the rest of the file", answer(206, 400, "bytes 600-999/1000"), 600, 1000, 0, ""},
      {"a range of a larger file", answer(206, 1400, "bytes 600-1999/2000"), 600, 1000, 0,
       "the answer announces 2000 bytes, not the 1000 expected"},
      {"within the cap", answer(200, 65536), 0, -1, 65536, ""},
      {"past the cap", answer(200, 1LL << 30), 0, -1, 65536,
       "the answer announces 1073741824 bytes, more than the limit of 65536"},
      {"no length", answer(200, -1), 0, 1000, 65536, ""},
      {"an error answer", answer(404, 1LL << 30), 0, 1000, 65536, ""},
      {"the largest length", answer(200, std::numeric_limits<std::int64_t>::max()), 600, -1, 65536,
       "the answer announces 9223372036854776407 bytes, more than the limit of 65536"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusedLength(c.metrics, c.from, c.expected, c.max), c.refusal) << c.name;
  }
  EXPECT_EQ(bodyLimit(-1, 0), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(bodyLimit(1000, 65536), 1000u);
  EXPECT_EQ(bodyLimit(-1, 65536), 65536u);
}

std::vector<std::string> limitLog;

void keepLimitLine(const std::string& message, const char*, std::uint64_t) {
  limitLog.push_back(message);
}

class BodyLimitDownloads : public IsolatedTest {
protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    limitLog.clear();
  }
  DownloadEngine engine() {
    DownloadLimits limits;
    limits.curlAttempts = 3;
    limits.systemAttempts = 1;
    limits.retryPauseMs = 0;
    DownloadHooks hooks;
    hooks.log = &keepLimitLine;
    hooks.systemAttempt = [this](const std::wstring&, const std::wstring&, ProgressCallback,
                                 std::uint64_t maxBytes) {
      systemLimit = maxBytes;
      return kDownloadFailure;
    };
    return DownloadEngine(limits, hooks);
  }
  std::wstring target() const { return joinPath(wideFolder(), L"file.bin"); }
  std::string targetBytes() const {
    std::string bytes;
    readWholeFile(target(), bytes);
    return bytes;
  }
  bool logged(const std::string& line) const {
    return std::find(limitLog.begin(), limitLog.end(), line) != limitLog.end();
  }
  std::uint64_t systemLimit = 0;
};

// An answer that announces another length than the expected one is refused before its first byte
// is written: the bytes held stay as they were, no second libcurl attempt asks for the same answer,
// and the system downloader is held to the same length.
TEST_F(BodyLimitDownloads, AnAnswerOfAnotherLengthWritesNothing) {
  {
    UniqueFile file(openFileForWriting(target()));
    std::fputs(std::string(600, 'h').c_str(), file.get());
  }
  PartialDownload partial;
  partial.validator = "\"v1\"";
  partial.total = 1000;
  partial.held = 600;
  TestHttpServer server(CannedAnswer{"HTTP/1.1 200 OK\r\nETag: \"v2\"\r\nContent-Length: 2000\r\n",
                                     std::string(2000, 'x')});
  ASSERT_TRUE(server.listening());
  DownloadRequest request;
  request.ident = L"test";
  request.url = server.url();
  request.targetPath = target();
  request.partial = &partial;
  request.expectedBytes = 1000;
  EXPECT_THROW(engine().download(request), std::runtime_error);
  EXPECT_EQ(targetBytes(), std::string(600, 'h'));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(logged("Download refused: the answer announces 2000 bytes, not the 1000 expected"));
  EXPECT_EQ(systemLimit, 1000u);
}

// A body that announces no length stops at the cap: no byte past it reaches the file.
TEST_F(BodyLimitDownloads, AnUnannouncedBodyStopsAtTheCap) {
  TestHttpServer server(
      CannedAnswer{"HTTP/1.1 200 OK\r\nConnection: close\r\n", std::string(300000, 'x'), 30});
  ASSERT_TRUE(server.listening());
  DownloadRequest request;
  request.ident = L"test";
  request.url = server.url();
  request.targetPath = target();
  request.maxBytes = 65536;
  EXPECT_THROW(engine().download(request), std::runtime_error);
  EXPECT_LE(targetBytes().size(), 65536u);
  EXPECT_TRUE(logged("Download refused: the answer passes the limit of 65536 bytes"));
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(systemLimit, 65536u);
}

} // namespace
