#include "update/KeptDownload.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/TestEnvironment.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

constexpr std::int64_t kKeptNow = 17000000000000000LL; // 100 ns units since 1970: late 2023
constexpr std::int64_t kKeptHour = 3600LL * 10000000;
const char* const kKeptUrl = "http://downloads.example/zell/final-ms3/QuillmereLoginSetup.exe";

class KeptDownloadTest : public IsolatedTest {
protected:
  KeptDownload kept() const { return KeptDownload(wideFolder()); }
  void writeFile(const std::wstring& path, const std::string& bytes) const {
    UniqueFile file(openFileForWriting(path));
    std::fwrite(bytes.data(), 1, bytes.size(), file.get());
  }
  // A partial of 400 of 1000 bytes, noted at `noted` for `url`.
  void keep(const std::string& url, std::int64_t noted) const {
    writeFile(kept().filePath(), std::string(400, 'x'));
    PartialDownload partial;
    partial.validator = "\"v1\"";
    partial.total = 1000;
    partial.held = 400;
    ASSERT_TRUE(kept().note(url, partial, noted));
  }
  bool nothingKept() const {
    return !fileExists(kept().filePath()) &&
           !fileExists(joinPath(wideFolder(), L"download.record"));
  }
};

// What was noted for the same URL within 7 days continues, held as far as the file goes; another
// URL, an old note or one from the future leaves nothing behind.
TEST_F(KeptDownloadTest, OnlyAFreshKeptDownloadOfTheSameUrlContinues) {
  keep(kKeptUrl, kKeptNow - 6 * 24 * kKeptHour);
  PartialDownload partial = kept().take(kKeptUrl, kKeptNow);
  EXPECT_EQ(partial.validator, "\"v1\"");
  EXPECT_EQ(partial.total, 1000u);
  EXPECT_EQ(partial.held, 400u);
  EXPECT_FALSE(nothingKept());
  const struct {
    const char* name;
    std::string url;
    std::int64_t noted;
  } refused[] = {
      {"another URL", std::string(kKeptUrl) + "?v=2", kKeptNow},
      {"8 days old", kKeptUrl, kKeptNow - 8 * 24 * kKeptHour},
      {"2 days ahead", kKeptUrl, kKeptNow + 48 * kKeptHour},
  };
  for (const auto& c : refused) {
    keep(c.url, c.noted);
    partial = kept().take(kKeptUrl, kKeptNow);
    EXPECT_TRUE(partial.validator.empty()) << c.name;
    EXPECT_EQ(partial.held, 0u) << c.name;
    EXPECT_TRUE(nothingKept()) << c.name;
  }
}

// A record that is not one of ours, or a file that does not fit it, is removed with the file.
TEST_F(KeptDownloadTest, AMalformedRecordOrFileIsRemoved) {
  const std::string url = std::string("url=") + kKeptUrl + "\n";
  const std::string good = "validator=\"v1\"\ntotal=1000\nheld=400\nnoted=17000000000000000\n";
  const std::string records[] = {
      "",
      "not a record",
      url + good + "extra=1\n",
      url + "validator=\"v1\"\ntotal=1000\nheld=400\n",
      url + "validator=W/\"v1\"\ntotal=1000\nheld=400\nnoted=17000000000000000\n",
      url + "validator=\"v1\"\ntotal=0\nheld=0\nnoted=17000000000000000\n",
      url + "validator=\"v1\"\ntotal=-5\nheld=400\nnoted=17000000000000000\n",
      url + "validator=\"v1\"\ntotal=300\nheld=300\nnoted=17000000000000000\n",
      url + "validator=\ntotal=1000\nheld=400\nnoted=17000000000000000\n",
      url + "validator=\"v1\"\ntotal=1000\nheld=400\nnoted=now\n",
      url + "total=1000\nvalidator=\"v1\"\nheld=400\nnoted=17000000000000000\n",
      url + good.substr(0, good.size() - 1),
      std::string(9000, 'u') + "\n" + good,
  };
  for (const std::string& record : records) {
    writeFile(kept().filePath(), std::string(400, 'x'));
    writeFile(joinPath(wideFolder(), L"download.record"), record);
    EXPECT_TRUE(kept().take(kKeptUrl, kKeptNow).validator.empty()) << record;
    EXPECT_TRUE(nothingKept()) << record;
  }
  // A record without its file.
  keep(kKeptUrl, kKeptNow);
  deleteFile(kept().filePath());
  EXPECT_TRUE(kept().take(kKeptUrl, kKeptNow).validator.empty());
  EXPECT_TRUE(nothingKept());
}

// A state that cannot continue removes the record but never the file being written; forget
// removes both; without a folder nothing is kept at all.
TEST_F(KeptDownloadTest, NotingAStateThatCannotContinueLeavesTheFile) {
  keep(kKeptUrl, kKeptNow);
  EXPECT_TRUE(kept().note(kKeptUrl, PartialDownload(), kKeptNow));
  EXPECT_TRUE(fileExists(kept().filePath()));
  EXPECT_FALSE(fileExists(joinPath(wideFolder(), L"download.record")));
  EXPECT_TRUE(kept().forget());
  EXPECT_TRUE(nothingKept());
  KeptDownload none{std::wstring()};
  EXPECT_TRUE(none.filePath().empty());
  EXPECT_TRUE(none.take(kKeptUrl, kKeptNow).validator.empty());
}

// At the end of a download nothing is left: the files, then the folder and the installer's folder
// above it when empty; a folder that holds anything else stays.
TEST_F(KeptDownloadTest, DiscardLeavesNoEmptyFolderBehind) {
  const std::wstring installer = joinPath(wideFolder(), L"QuillmereInstaller");
  const std::wstring folder = joinPath(installer, L"Download");
  ASSERT_TRUE(createDirectories(toUtf8(folder)));
  KeptDownload(folder).discard();
  EXPECT_FALSE(fileExists(installer));
  ASSERT_TRUE(createDirectories(toUtf8(folder)));
  writeFile(joinPath(folder, L"download.partial"), "x");
  writeFile(joinPath(installer, L"other"), "y");
  KeptDownload(folder).discard();
  EXPECT_FALSE(fileExists(folder));
  EXPECT_TRUE(fileExists(joinPath(installer, L"other")));
}

} // namespace
