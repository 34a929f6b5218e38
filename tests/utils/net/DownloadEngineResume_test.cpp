// A download that may continue: each attempt after a cut asks for the rest of the same file, and
// every answer that does not continue it starts the file again at byte 0, against real transfers.
#include "utils/net/DownloadEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/TestHttpServer.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"
#include "utils/net/SystemDownload.h"

namespace {

std::vector<std::string> resumeLog;

void keepLine(const std::string& message, const char*, std::uint64_t) {
  resumeLog.push_back(message);
}

// 1000 bytes that differ from their neighbours, so that a byte in the wrong place shows.
std::string fileBytes(std::size_t size = 1000, char seed = 0) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed)) % 251);
  }
  return bytes;
}

// The whole file with its strong ETag, the connection closed after `sent` of its bytes.
CannedAnswer whole(const std::string& bytes, std::size_t sent, const std::string& validators) {
  return {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n" +
              validators,
          bytes.substr(0, sent)};
}

// The bytes from `first` on of a file of `total` bytes, as a 206 names them.
CannedAnswer rest(const std::string& bytes, std::size_t first, std::size_t total,
                  const std::string& validators = "ETag: \"v1\"\r\n") {
  const std::string body = bytes.substr(std::min(first, bytes.size()));
  return {"HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(body.size()) +
              "\r\nContent-Range: bytes " + std::to_string(first) + "-" +
              std::to_string(first + body.size() - 1) + "/" + std::to_string(total) + "\r\n" +
              validators,
          body};
}

const CannedAnswer kRangeRefused{
    "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */1000\r\nContent-Length: 0\r\n",
    ""};
const char* const kStrong = "ETag: \"v1\"\r\n";

class DownloadEngineResume : public IsolatedTest {
protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    resumeLog.clear();
  }
  DownloadEngine engine(int curlAttempts, std::int32_t systemResult = kDownloadFailure,
                        std::uint64_t productiveBytes = DownloadLimits{}.productiveAttemptBytes) {
    DownloadLimits limits;
    limits.curlAttempts = curlAttempts;
    limits.systemAttempts = 1;
    limits.retryPauseMs = 0;
    limits.productiveAttemptBytes = productiveBytes;
    DownloadHooks hooks;
    hooks.log = &keepLine;
    hooks.systemAttempt = [systemResult](const std::wstring&, const std::wstring& target,
                                         ProgressCallback, std::uint64_t) {
      if (systemResult == 0) {
        UniqueFile file(openFileForWriting(target));
        std::fputs("from the system downloader", file.get());
      }
      return systemResult;
    };
    hooks.partialChanged = [this](const PartialDownload& state) { changes.push_back(state); };
    return DownloadEngine(limits, hooks);
  }
  std::wstring target() const { return joinPath(wideFolder(), L"file.bin"); }
  std::string targetBytes() const {
    std::string bytes;
    readWholeFile(target(), bytes);
    return bytes;
  }
  bool logged(const std::string& line) const {
    return std::find(resumeLog.begin(), resumeLog.end(), line) != resumeLog.end();
  }

  PartialDownload partial;
  std::vector<PartialDownload> changes;
};

bool asksFor(const std::string& request, const std::string& header) {
  return request.find("\r\n" + header + "\r\n") != std::string::npos;
}

// Cut at 60 %: the next attempt asks for the rest of the same file and appends it; the progress
// continues from what was held, and the hook heard of the file before its first byte was written.
TEST_F(DownloadEngineResume, ACutDownloadContinuesWithTheRestOfTheSameFile) {
  const std::string bytes = fileBytes();
  TestHttpServer server(CannedAnswers{{whole(bytes, 600, kStrong), rest(bytes, 600, 1000)}});
  ASSERT_TRUE(server.listening());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reports;
  engine(2).downloadFile(
      L"test", server.url(), target(),
      [&reports](std::uint32_t done, std::uint32_t total) { reports.emplace_back(done, total); },
      &partial);
  EXPECT_EQ(targetBytes(), bytes);
  EXPECT_TRUE(partial.resumed);
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(asksFor(requests[0], "Range: bytes=0-"));
  EXPECT_TRUE(asksFor(requests[1], "Range: bytes=600-")) << requests[1];
  EXPECT_TRUE(asksFor(requests[1], "If-Range: \"v1\"")) << requests[1];
  EXPECT_TRUE(logged("Resuming download at 600 of 1000 bytes"));
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.front().validator, "\"v1\"");
  EXPECT_EQ(changes.front().total, 1000u);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(1000u, 1000u));
  // The second attempt starts the bar at what is held, and no report of bytes done comes without
  // their total (which the bar would draw full).
  EXPECT_NE(std::find(reports.begin(), reports.end(), std::make_pair(600u, 1000u)), reports.end());
  for (const auto& report : reports) {
    EXPECT_TRUE(report.second == 1000u || (report.second == 0 && report.first == 0))
        << report.first << " of " << report.second;
  }
}

// Whatever does not continue the same file ends with the right file taken from byte 0: a whole
// file in place of the range, a refused range, a range elsewhere or of another length. A refused
// continuation starts over at once, without costing one of the two attempts.
TEST_F(DownloadEngineResume, AnAnswerThatDoesNotContinueTheFileStartsOver) {
  const std::string bytes = fileBytes();
  const std::string changed = fileBytes(1200, 3);
  const struct {
    const char* name;
    std::vector<CannedAnswer> answers;
    std::string expected;
    std::size_t requests;
    const char* reason;
  } cases[] = {
      {"range ignored",
       {whole(bytes, 600, kStrong), whole(changed, 1200, "ETag: \"v2\"\r\n")},
       changed,
       2,
       "the server sent the whole file"},
      {"416",
       {whole(bytes, 600, kStrong), kRangeRefused, whole(bytes, 1000, kStrong)},
       bytes,
       3,
       "the server refused the range (HTTP 416)"},
      {"other offset",
       {whole(bytes, 600, kStrong), rest(bytes, 500, 1000), whole(bytes, 1000, kStrong)},
       bytes,
       3,
       "the server sent bytes 500-999, not the rest from 600"},
      {"other total",
       {whole(bytes, 600, kStrong), rest(changed, 600, 1200), whole(bytes, 1000, kStrong)},
       bytes,
       3,
       "the file on the server is now 1200 bytes long, not 1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resumeLog.clear();
    partial = PartialDownload();
    TestHttpServer server(CannedAnswers{c.answers});
    ASSERT_TRUE(server.listening());
    engine(2).downloadFile(L"test", server.url(), target(), {}, &partial);
    EXPECT_EQ(targetBytes(), c.expected);
    EXPECT_FALSE(partial.resumed);
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), c.requests);
    EXPECT_FALSE(asksFor(requests.back(), "Range: bytes=600-") && c.requests == 3);
    EXPECT_TRUE(logged(std::string("Starting over: ") + c.reason));
  }
}

// Only a strong ETag, or a date where no ETag came, may tie the rest to the bytes held.
TEST_F(DownloadEngineResume, OnlyAStrongValidatorAllowsAContinuation) {
  const std::string bytes = fileBytes();
  const std::string date = "Sun, 13 Dec 2026 10:00:00 GMT";
  {
    TestHttpServer server(
        CannedAnswers{{whole(bytes, 600, "ETag: W/\"weak\"\r\n"), whole(bytes, 1000, "")}});
    engine(2).downloadFile(L"test", server.url(), target(), {}, &partial);
    EXPECT_EQ(targetBytes(), bytes);
    EXPECT_EQ(server.requests().back().find("Range:"), std::string::npos);
    EXPECT_TRUE(logged("Starting over: the server named no validator for the file"));
  }
  partial = PartialDownload();
  {
    const std::string validators = "Last-Modified: " + date + "\r\n";
    TestHttpServer server(
        CannedAnswers{{whole(bytes, 600, validators), rest(bytes, 600, 1000, validators)}});
    engine(2).downloadFile(L"test", server.url(), target(), {}, &partial);
    EXPECT_EQ(targetBytes(), bytes);
    EXPECT_TRUE(asksFor(server.requests().back(), "If-Range: " + date));
  }
}

// An error answer writes nothing over the bytes held (it ends libcurl's attempts: the system
// downloader's turn), so that the next download continues them.
TEST_F(DownloadEngineResume, AnErrorAnswerKeepsTheBytesHeld) {
  const std::string bytes = fileBytes();
  const CannedAnswer busy{"HTTP/1.1 503 Busy\r\nContent-Length: 5\r\n", "busy!"};
  TestHttpServer server(CannedAnswers{{whole(bytes, 600, kStrong), busy, rest(bytes, 600, 1000)}});
  EXPECT_THROW(engine(3).downloadFile(L"test", server.url(), target(), {}, &partial),
               std::runtime_error);
  EXPECT_EQ(targetBytes(), bytes.substr(0, 600));
  EXPECT_EQ(partial.held, 600u);
  engine(1).downloadFile(L"test", server.url(), target(), {}, &partial);
  EXPECT_EQ(targetBytes(), bytes);
  EXPECT_TRUE(partial.resumed);
  EXPECT_TRUE(asksFor(server.requests().back(), "Range: bytes=600-"));
}

// The system downloader fetches the whole file beside the target: a failure keeps what libcurl
// got for a later run, a success replaces it and leaves nothing to continue.
TEST_F(DownloadEngineResume, TheSystemDownloaderNeverSpoilsTheBytesHeld) {
  const std::string bytes = fileBytes();
  {
    TestHttpServer server(whole(bytes, 600, kStrong));
    EXPECT_THROW(engine(1).downloadFile(L"test", server.url(), target(), {}, &partial),
                 std::runtime_error);
    EXPECT_EQ(targetBytes(), bytes.substr(0, 600));
    EXPECT_EQ(partial.held, 600u);
    EXPECT_EQ(partial.validator, "\"v1\"");
    EXPECT_FALSE(fileExists(target() + L".whole"));
  }
  {
    TestHttpServer server(whole(bytes, 700, kStrong));
    const DownloadResult result =
        engine(1, 0).downloadFile(L"test", server.url(), target(), {}, &partial);
    EXPECT_EQ(result.download_method, L"windows");
    EXPECT_EQ(targetBytes(), "from the system downloader");
    EXPECT_EQ(partial.held, 0u);
    EXPECT_TRUE(partial.validator.empty());
    EXPECT_FALSE(partial.resumed);
    ASSERT_FALSE(changes.empty());
    EXPECT_TRUE(changes.back().validator.empty());
  }
}

// A partial state that the target does not bear out (a shorter file, or one as long as the
// whole) is given up before any request.
TEST_F(DownloadEngineResume, HeldBytesAreWhatTheTargetHolds) {
  const std::string bytes = fileBytes();
  {
    UniqueFile file(openFileForWriting(target()));
    std::fwrite(bytes.data(), 1, 300, file.get());
  }
  partial.validator = "\"v1\"";
  partial.total = 1000;
  partial.held = 600; // noted, but the file holds only 300
  TestHttpServer server(rest(bytes, 300, 1000));
  engine(1).downloadFile(L"test", server.url(), target(), {}, &partial);
  EXPECT_EQ(targetBytes(), bytes);
  EXPECT_TRUE(asksFor(server.lastRequest(), "Range: bytes=300-"));
  EXPECT_TRUE(logged("Resuming download at 300 of 1000 bytes"));
}

} // namespace

namespace {

// The pauses between libcurl attempts double from the shortest up to the longest, each counted
// down to the hook, and the user's close request ends a pause at once.
TEST_F(DownloadEngineResume, AttemptsArePausedLongerEachTime) {
  const CannedAnswer busy{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n", "short"};
  TestHttpServer server(busy);
  DownloadLimits limits;
  limits.curlAttempts = 5;
  limits.systemAttempts = 1;
  limits.retryPauseMs = 10;
  limits.retryPauseMaxMs = 40;
  std::vector<int> countdown;
  bool closing = false;
  DownloadHooks hooks;
  hooks.log = &keepLine;
  hooks.systemAttempt = [](const std::wstring&, const std::wstring&, ProgressCallback,
                           std::uint64_t) { return kDownloadFailure; };
  hooks.retryWait = [&countdown](int seconds) { countdown.push_back(seconds); };
  hooks.closeRequested = [&closing] { return closing; };
  EXPECT_THROW(DownloadEngine(limits, hooks).downloadFile(L"test", server.url(), target(), {}),
               std::runtime_error);
  std::vector<std::string> pauses;
  for (const std::string& line : resumeLog) {
    if (line.rfind("Trying again in ", 0) == 0) {
      pauses.push_back(line);
    }
  }
  EXPECT_EQ(pauses, (std::vector<std::string>{"Trying again in 10 ms", "Trying again in 20 ms",
                                              "Trying again in 40 ms", "Trying again in 40 ms"}));
  EXPECT_EQ(countdown, std::vector<int>(4, 1));
  // A close request: no pause is waited out, none counted down.
  resumeLog.clear();
  countdown.clear();
  closing = true;
  limits.retryPauseMs = limits.retryPauseMaxMs = 60000;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(DownloadEngine(limits, hooks).downloadFile(L"test", server.url(), target(), {}),
               std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(countdown.empty());
}

// A connection that drops after every tenth of the file but moves it on each time finishes in one
// download, far past the attempts a failure may cost; attempts that bring nothing still count.
TEST_F(DownloadEngineResume, AttemptsThatMoveTheFileOnCostNothing) {
  const std::string bytes = fileBytes();
  std::vector<CannedAnswer> cuts = {whole(bytes, 100, kStrong)};
  for (std::size_t first = 100; first < 1000; first += 100) {
    CannedAnswer answer = rest(bytes, first, 1000);
    answer.body.resize(first + 100 < 1000 ? 100 : answer.body.size());
    cuts.push_back(answer);
  }
  {
    TestHttpServer server(CannedAnswers{cuts});
    engine(2, kDownloadFailure, 50).downloadFile(L"test", server.url(), target(), {}, &partial);
    EXPECT_EQ(targetBytes(), bytes);
    EXPECT_EQ(server.requests().size(), 10u);
  }
  // The same cuts without moving on: two attempts, then the system downloader.
  partial = PartialDownload();
  TestHttpServer stuck(whole(bytes, 100, "ETag: \"v1\"\r\n"));
  EXPECT_THROW(engine(2).downloadFile(L"test", stuck.url(), target(), {}, &partial),
               std::runtime_error);
  EXPECT_EQ(stuck.requests().size(), 2u);
}

} // namespace

namespace {

// A request for `url` with the `mirrors` after it, continuing `partial`.
DownloadRequest mirrored(const std::wstring& url, std::vector<std::wstring> mirrors,
                         const std::wstring& target, PartialDownload* partial, bool digest) {
  DownloadRequest request;
  request.ident = L"test";
  request.url = url;
  request.mirrors = std::move(mirrors);
  request.targetPath = target;
  request.partial = partial;
  request.digestChecked = digest;
  return request;
}

// An address that cannot be reached, answers with an error or keeps failing is given up for the
// next, which delivers; the result names it, and the log says why the download moved on.
TEST_F(DownloadEngineResume, AFailingAddressIsGivenUpForTheNextMirror) {
  const std::string bytes = fileBytes();
  TestHttpServer good(whole(bytes, 1000, kStrong));
  TestHttpServer busy(CannedAnswer{"HTTP/1.1 503 Busy\r\nContent-Length: 4\r\n", "busy"});
  const struct {
    const char* name;
    std::wstring first;
    std::string reason;
  } cases[] = {
      {"nothing listens", L"http://127.0.0.1:9/file.bin", "its attempts failed (libcurl error 7)"},
      {"an error status", busy.url(), "it answered with an error status"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resumeLog.clear();
    partial = PartialDownload();
    const DownloadResult result =
        engine(2).download(mirrored(c.first, {good.url()}, target(), &partial, false));
    EXPECT_EQ(result.source, 1);
    EXPECT_EQ(result.download_method, L"curl");
    EXPECT_EQ(targetBytes(), bytes);
    EXPECT_TRUE(logged("Switching to mirror 1, " + toUtf8(good.url()) +
                       ": the address before it failed: " + c.reason));
  }
  EXPECT_EQ(busy.requests().size(), 1u); // an error status is not asked again
}

// Bytes that one address brought continue at the next only where the caller checks the whole
// file's digest: then the next is asked for the rest, without the first's validator; otherwise
// it starts at byte 0.
TEST_F(DownloadEngineResume, KeptBytesContinueAtAMirrorOnlyWithADigestToCheck) {
  const std::string bytes = fileBytes();
  for (const bool digest : {true, false}) {
    SCOPED_TRACE(digest ? "with a digest" : "without");
    partial = PartialDownload();
    TestHttpServer cut(whole(bytes, 600, kStrong));
    TestHttpServer mirror(CannedAnswers{
        {digest ? rest(bytes, 600, 1000, "ETag: \"m\"\r\n") : whole(bytes, 1000, "")}});
    const DownloadResult result =
        engine(1).download(mirrored(cut.url(), {mirror.url()}, target(), &partial, digest));
    EXPECT_EQ(result.source, 1);
    EXPECT_EQ(targetBytes(), bytes);
    ASSERT_EQ(mirror.requests().size(), 1u);
    EXPECT_EQ(asksFor(mirror.lastRequest(), "Range: bytes=600-"), digest) << mirror.lastRequest();
    EXPECT_EQ(mirror.lastRequest().find("If-Range"), std::string::npos);
    EXPECT_EQ(partial.resumed, digest);
  }
}

// When every address fails, the system downloader tries each in turn, and the download fails as
// it did with one address.
TEST_F(DownloadEngineResume, TheSystemDownloaderComesAfterTheLastAddress) {
  DownloadLimits limits;
  limits.curlAttempts = 1;
  limits.systemAttempts = 1;
  limits.retryPauseMs = 0;
  std::vector<std::wstring> asked;
  DownloadHooks hooks;
  hooks.log = &keepLine;
  hooks.systemAttempt = [&asked](const std::wstring& url, const std::wstring&, ProgressCallback,
                                 std::uint64_t) {
    asked.push_back(url);
    return kDownloadFailure;
  };
  const std::vector<std::wstring> mirrors = {L"http://127.0.0.1:9/b", L"http://127.0.0.1:9/c"};
  EXPECT_THROW(DownloadEngine(limits, hooks)
                   .download(mirrored(L"http://127.0.0.1:9/a", mirrors, target(), nullptr, false)),
               DownloadFailure);
  EXPECT_EQ(asked, (std::vector<std::wstring>{L"http://127.0.0.1:9/a", L"http://127.0.0.1:9/b",
                                              L"http://127.0.0.1:9/c"}));
}

} // namespace
