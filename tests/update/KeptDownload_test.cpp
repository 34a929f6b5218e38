#include "update/KeptDownload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "support/TestEnvironment.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

constexpr std::int64_t kKeptNow = 17000000000000000LL; // 100 ns units since 1970: late 2023
constexpr std::int64_t kKeptHour = 3600LL * 10000000;
const char* const kKeptUrl = "http://downloads.example/zell/final-ms3/QuillmereLoginSetup.exe";

// The folder "kept" in `base`, held as the kept downloads' folder (made when missing).
OwnFolder heldFolder(const std::wstring& base) {
  OwnFolder folder;
  std::string why;
  EXPECT_TRUE(folder.open(base, {L"kept"}, why)) << why;
  return folder;
}

class KeptDownloadTest : public IsolatedTest {
protected:
  KeptDownload kept() const { return KeptDownload(heldFolder(wideFolder())); }
  // Where kept() keeps; files outside it are the test's own.
  std::wstring keptFolder() const { return joinPath(wideFolder(), L"kept"); }
  PartialDownload take(const std::string& url, std::int64_t now) const {
    std::string why;
    return kept().take(url, now, why);
  }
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
           !fileExists(joinPath(keptFolder(), L"download.record"));
  }
};

// What was noted for the same URL within 7 days continues, held as far as the file goes; another
// URL, an old note or one from the future leaves nothing behind.
TEST_F(KeptDownloadTest, OnlyAFreshKeptDownloadOfTheSameUrlContinues) {
  keep(kKeptUrl, kKeptNow - 6 * 24 * kKeptHour);
  PartialDownload partial = take(kKeptUrl, kKeptNow);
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
    partial = take(kKeptUrl, kKeptNow);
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
    writeFile(joinPath(keptFolder(), L"download.record"), record);
    EXPECT_TRUE(take(kKeptUrl, kKeptNow).validator.empty()) << record;
    EXPECT_TRUE(nothingKept()) << record;
  }
  // A record without its file.
  keep(kKeptUrl, kKeptNow);
  deleteFile(kept().filePath());
  EXPECT_TRUE(take(kKeptUrl, kKeptNow).validator.empty());
  EXPECT_TRUE(nothingKept());
}

// A state that cannot continue removes the record but never the file being written; forget
// removes both; without a folder nothing is kept at all.
TEST_F(KeptDownloadTest, NotingAStateThatCannotContinueLeavesTheFile) {
  keep(kKeptUrl, kKeptNow);
  EXPECT_TRUE(kept().note(kKeptUrl, PartialDownload(), kKeptNow));
  EXPECT_TRUE(fileExists(kept().filePath()));
  EXPECT_FALSE(fileExists(joinPath(keptFolder(), L"download.record")));
  EXPECT_TRUE(kept().forget());
  EXPECT_TRUE(nothingKept());
  KeptDownload none;
  std::string why;
  EXPECT_TRUE(none.filePath().empty());
  EXPECT_TRUE(none.take(kKeptUrl, kKeptNow, why).validator.empty());
}

// The chain of the installer's folders under the test's folder, held as keptDownloadFolder holds
// it under local application data.
OwnFolder heldChain(const std::wstring& base) {
  OwnFolder folder;
  std::string why;
  EXPECT_TRUE(folder.open(base, {L"Quillworks", L"QuillmereInstaller", L"Download"}, why, 1))
      << why;
  return folder;
}

// At the end of a download nothing is left: the files, what an ended run left beside them, then
// the folder and the folders above it while they are empty; a folder that holds anything else
// stays, and so does everything above it.
TEST_F(KeptDownloadTest, DiscardLeavesNoEmptyFolderBehind) {
  const std::wstring company = joinPath(wideFolder(), L"Quillworks");
  const std::wstring installer = joinPath(company, L"QuillmereInstaller");
  const std::wstring folder = joinPath(installer, L"Download");
  KeptDownload(heldChain(wideFolder())).discard();
  EXPECT_FALSE(fileExists(company));
  KeptDownload kept(heldChain(wideFolder()));
  writeFile(joinPath(folder, L"download.partial"), "x");
  writeFile(joinPath(folder, L"download.record.new"), "y");
  writeFile(joinPath(installer, L"other"), "z");
  kept.discard();
  EXPECT_FALSE(kept.keeps());
  EXPECT_FALSE(fileExists(folder));
  EXPECT_TRUE(fileExists(joinPath(installer, L"other")));
}

// What a run that was ended early left beside the two files (a record not yet renamed, the
// system downloader's file of an older version) is removed when the next run looks.
TEST_F(KeptDownloadTest, WhatAnEndedRunLeftBesideTheFilesIsRemoved) {
  keep(kKeptUrl, kKeptNow);
  const std::wstring leftovers[] = {L"download.record.new", L"download.partial.whole"};
  for (const std::wstring& name : leftovers) {
    writeFile(joinPath(keptFolder(), name), "left");
  }
  EXPECT_EQ(take(kKeptUrl, kKeptNow).held, 400u);
  for (const std::wstring& name : leftovers) {
    EXPECT_FALSE(fileExists(joinPath(keptFolder(), name))) << toUtf8(name);
  }
}

// A partial or a record that is no regular file of the user's with one name is removed itself,
// never read, written or followed, and the keeping ends for the run: the file a link or a second
// name leads to keeps its bytes, and a FIFO never blocks the read.
TEST_F(KeptDownloadTest, AKeptStateThatIsNoRegularFileIsRemovedNeverFollowed) {
  const std::wstring outside = joinPath(wideFolder(), L"outside.bin");
  const std::wstring partial = joinPath(keptFolder(), L"download.partial");
  const std::wstring record = joinPath(keptFolder(), L"download.record");
  const struct {
    const char* name;
    const std::wstring& at;
    std::function<bool(const std::wstring&)> plant;
  } cases[] = {
      {"a link at the partial", partial, [&](auto& at) { return makeFileLink(at, outside); }},
      {"a second name of a file elsewhere", partial,
       [&](auto& at) { return makeHardLink(at, outside); }},
      {"a folder at the partial", partial, [](auto& at) { return createDirectories(toUtf8(at)); }},
      {"a link at the record", record, [&](auto& at) { return makeFileLink(at, outside); }},
      {"a FIFO at the record", record, [](auto& at) { return makeFifo(at); }},
  };
  int planted = 0;
  for (const auto& c : cases) {
    keep(kKeptUrl, kKeptNow);
    deleteFile(c.at);
    writeFile(outside, std::string(400, 'o'));
    if (!c.plant(c.at)) {
      continue; // this platform makes no such entry (Wine 8: no symbolic links, no FIFOs)
    }
    ++planted;
    KeptDownload subject = kept();
    std::string why;
    EXPECT_TRUE(subject.take(kKeptUrl, kKeptNow, why).validator.empty()) << c.name;
    EXPECT_FALSE(subject.keeps()) << c.name;
    EXPECT_NE(why.find("no regular file"), std::string::npos) << c.name << ": " << why;
    EXPECT_TRUE(nothingKept()) << c.name;
    EXPECT_EQ(readFile(toUtf8(outside)), std::string(400, 'o')) << c.name;
  }
  EXPECT_GE(planted, 2);
}

// The engine writes the kept file only through the held folder: appending continues it, writing
// anew empties it, and a file that cannot be written (a folder in its place) ends the keeping
// with the reason.
TEST_F(KeptDownloadTest, ThePartialIsWrittenThroughTheHeldFolder) {
  KeptDownload subject = kept();
  std::string why;
  ASSERT_TRUE(subject.prepare(why)) << why;
  EXPECT_EQ(subject.fileSize(), 0);
  for (const bool append : {true, true, false}) {
    UniqueFile file(subject.openFile(append));
    ASSERT_TRUE(file);
    std::fputs("abc", file.get());
  }
  EXPECT_EQ(subject.fileSize(), 3);
  const std::wstring target = joinPath(wideFolder(), L"moved.exe");
  EXPECT_TRUE(subject.moveFileTo(target));
  EXPECT_EQ(readFile(toUtf8(target)), "abc");
  EXPECT_EQ(subject.fileSize(), -1);
  ASSERT_TRUE(createDirectories(toUtf8(subject.filePath())));
  EXPECT_FALSE(subject.prepare(why));
  EXPECT_FALSE(subject.keeps());
  EXPECT_NE(why.find("cannot be written"), std::string::npos) << why;
}

} // namespace
