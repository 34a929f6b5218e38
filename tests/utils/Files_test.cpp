#include "utils/Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "support/TestEnvironment.h"
#include "utils/FileHandles.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

class Files : public IsolatedTest {
protected:
  std::wstring path(const std::wstring& name) const { return joinPath(wideFolder(), name); }
};

TEST_F(Files, DirectoriesAreCreatedWithTheirParents) {
  const std::wstring nested = path(L"a") + kPathSeparator + L"b" + kPathSeparator + L"c";
  EXPECT_EQ(isDirectory(nested), 0);
  EXPECT_TRUE(createDirectories(toUtf8(nested)));
  EXPECT_EQ(isDirectory(nested), 1);
  // An existing folder is fine, and so is asking again.
  EXPECT_TRUE(createDirectories(toUtf8(nested)));
  EXPECT_TRUE(createDirectories(folder()));
}

TEST_F(Files, APlainFileIsNoDirectoryAndBlocksOne) {
  const std::wstring file = path(L"plain");
  writeFile(toUtf8(file), "x");
  EXPECT_EQ(isDirectory(file), 0);
  EXPECT_TRUE(fileExists(file));
  EXPECT_FALSE(createDirectories(toUtf8(file)));
  EXPECT_EQ(isDirectory(file + kPathSeparator + L"below"), 0);
}

TEST_F(Files, DeleteRemovesFilesAndReportsMissingOnes) {
  const std::wstring file = path(L"gone \u00E4.txt");
  writeFile(toUtf8(file), "content");
  EXPECT_TRUE(fileExists(file));
  EXPECT_TRUE(deleteFile(file));
  EXPECT_FALSE(fileExists(file));
  EXPECT_FALSE(deleteFile(file));
}

TEST_F(Files, WholeFilesAreReadAsTheirBytes) {
  const std::wstring file = path(L"doc \u00E4.json");
  const std::string bytes = std::string("{\"a\":\r\n1}") + '\0' + '\xff' + std::string(10000, 'x');
  writeFile(toUtf8(file), bytes);
  std::string got = "old";
  EXPECT_TRUE(readWholeFile(file, got));
  EXPECT_EQ(got, bytes);
  writeFile(toUtf8(file), "");
  EXPECT_TRUE(readWholeFile(file, got));
  EXPECT_EQ(got, "");
  got = "old";
  EXPECT_FALSE(readWholeFile(path(L"missing.json"), got));
  EXPECT_EQ(got, "");
}

// The download's target is written in bytes: the body arrives in pieces of up to 16 KiB after an
// odd first one, and what is read back is every byte in order, CR and LF bytes as they were (a
// stream opened in text mode would turn each LF into CR LF on Windows).
TEST_F(Files, BinaryFilesKeepEveryPieceWrittenInOrder) {
  const std::wstring file = path(L"setup \u00E4.exe");
  std::string bytes;
  for (std::size_t i = 0; bytes.size() < 1536 * 1024 + 777; ++i) {
    bytes.push_back(static_cast<char>((i * 131 + i / 4093) & 0xff));
  }
  {
    const UniqueFile target(openFileForWriting(file));
    ASSERT_TRUE(target);
    std::size_t at = 0;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4093}}) {
      ASSERT_EQ(std::fwrite(bytes.data() + at, 1, piece, target.get()), piece);
      at += piece;
    }
    while (at < bytes.size()) {
      const std::size_t piece = std::min<std::size_t>(16384, bytes.size() - at);
      ASSERT_EQ(std::fwrite(bytes.data() + at, 1, piece, target.get()), piece);
      at += piece;
    }
  }
  std::string got;
  ASSERT_TRUE(readWholeFile(file, got));
  ASSERT_EQ(got.size(), bytes.size());
  EXPECT_TRUE(got == bytes);
}

// The log's file: lines end the platform's way.
TEST_F(Files, TextFilesEndLinesThePlatformsWay) {
  const std::wstring file = path(L"log \u00E4.txt");
  {
    const UniqueFile text(openTextFileForWriting(file));
    ASSERT_TRUE(text);
    std::fputs("one\ntwo\n", text.get());
  }
  std::string got;
  ASSERT_TRUE(readWholeFile(file, got));
  EXPECT_EQ(got, kPathSeparator == L'\\' ? "one\r\ntwo\r\n" : "one\ntwo\n");
}

} // namespace

namespace {

// The log's folder is written with forward slashes after a platform path.
TEST_F(Files, DirectoriesWithMixedSeparatorsAreCreated) {
  const std::string mixed = folder() + "/Quillworks/QuillmereClient";
  EXPECT_TRUE(createDirectories(mixed));
  EXPECT_EQ(isDirectory(toUtf16(mixed)), 1);
}

// A new folder is made only where nothing is: a taken name is reported, never used.
TEST_F(Files, ANewDirectoryIsNeverOneThatExists) {
  const std::wstring fresh = path(L"fresh \u00E4");
  EXPECT_EQ(createNewDirectory(fresh), NewDirectory::Created);
  EXPECT_EQ(isDirectory(fresh), 1);
  EXPECT_EQ(createNewDirectory(fresh), NewDirectory::Exists);
  writeFile(toUtf8(path(L"plain")), "x");
  EXPECT_EQ(createNewDirectory(path(L"plain")), NewDirectory::Exists);
  EXPECT_EQ(createNewDirectory(joinPath(path(L"missing"), L"child")), NewDirectory::Failed);
}

TEST_F(Files, ATreeIsRemovedWithEverythingInIt) {
  const std::wstring top = path(L"top");
  const std::wstring nested = joinPath(joinPath(top, L"a"), L"b \u00E4");
  ASSERT_TRUE(createDirectories(toUtf8(nested)));
  writeFile(toUtf8(joinPath(top, L"setup.exe")), "program");
  writeFile(toUtf8(joinPath(nested, L"deep.txt")), "deep");
  ASSERT_TRUE(createDirectories(toUtf8(joinPath(top, L"empty"))));
  const std::wstring beside = path(L"top-beside.txt");
  writeFile(toUtf8(beside), "stays");
  EXPECT_TRUE(removeDirectoryTree(top + kPathSeparator));
  EXPECT_FALSE(fileExists(top));
  EXPECT_TRUE(fileExists(beside));
  // Nothing there is nothing left.
  EXPECT_TRUE(removeDirectoryTree(top));
}

} // namespace

namespace {

// A file in the tree that is a second name of a file outside (a hard link) is removed as a name:
// the outside file keeps its bytes and its read-only attribute. A read-only file of one name is
// made writable and removed. Windows deletes no read-only file, and making the link writable would
// make the outside file writable as well: there a read-only link stays, and the removal fails.
TEST_F(Files, RemovingATreeLeavesTheFilesItsHardLinksShare) {
  struct Case {
    const wchar_t* name;
    bool readOnly; // the outside file's attribute
    bool removed;  // what the removal gives
  };
  const bool windows = kPathSeparator == L'\\';
  for (const Case& c : {Case{L"writable", false, true}, Case{L"read-only", true, !windows}}) {
    SCOPED_TRACE(toUtf8(c.name));
    const std::wstring outside = path(std::wstring(L"outside ") + c.name + L".txt");
    const std::wstring tree = path(std::wstring(L"tree ") + c.name);
    const std::wstring inner = joinPath(tree, L"inner");
    writeFile(toUtf8(outside), "shared");
    setReadOnly(outside, c.readOnly);
    ASSERT_TRUE(createDirectories(toUtf8(inner)));
    ASSERT_TRUE(makeHardLink(joinPath(inner, L"link.txt"), outside));
    writeFile(toUtf8(joinPath(inner, L"own.txt")), "own");
    setReadOnly(joinPath(inner, L"own.txt"), true);

    EXPECT_EQ(removeDirectoryTree(tree), c.removed);
    EXPECT_EQ(fileExists(tree), !c.removed);
    EXPECT_FALSE(fileExists(joinPath(inner, L"own.txt")));
    EXPECT_EQ(readFile(toUtf8(outside)), "shared");
    EXPECT_EQ(isReadOnly(outside), c.readOnly);
    setReadOnly(outside, false);
  }
}

// A link to a folder outside (a junction on Windows), in the tree or given as the tree itself, is
// removed as a link: the outside folder keeps its files.
TEST_F(Files, RemovingATreeNeverFollowsAFolderLink) {
  const std::wstring outside = path(L"outside");
  ASSERT_TRUE(createDirectories(toUtf8(joinPath(outside, L"sub"))));
  writeFile(toUtf8(joinPath(outside, L"keep.txt")), "keep");
  writeFile(toUtf8(joinPath(joinPath(outside, L"sub"), L"keep.txt")), "keep");
  const std::wstring tree = path(L"tree");
  ASSERT_TRUE(createDirectories(toUtf8(joinPath(tree, L"nested"))));
  const std::wstring asLink = path(L"as-link");
  if (!makeFolderLink(joinPath(joinPath(tree, L"nested"), L"link"), outside) ||
      !makeFolderLink(asLink, outside)) {
    GTEST_SKIP() << "this platform makes no folder links (Wine 8 makes no junctions; the "
                    "end-to-end sweep plants a link of the host's file system instead)";
  }
  EXPECT_TRUE(removeDirectoryTree(tree));
  EXPECT_TRUE(removeDirectoryTree(asLink));
  EXPECT_FALSE(fileExists(tree));
  EXPECT_FALSE(fileExists(asLink));
  EXPECT_EQ(readFile(toUtf8(joinPath(outside, L"keep.txt"))), "keep");
  EXPECT_EQ(readFile(toUtf8(joinPath(joinPath(outside, L"sub"), L"keep.txt"))), "keep");
}

// The listing gives each entry once with its kind and time; a link is reported as a link, never
// as the folder it points at.
TEST_F(Files, ADirectoryListsItsEntriesWithTheirKinds) {
  const std::wstring folder = path(L"listed");
  ASSERT_TRUE(createDirectories(toUtf8(joinPath(folder, L"sub \u00E4"))));
  writeFile(toUtf8(joinPath(folder, L"file.txt")), "x");
  const bool linked = makeFolderLink(joinPath(folder, L"link"), path(L"elsewhere"));
  const std::int64_t old = 13000000000000000; // 2011-03-13
  ASSERT_TRUE(setLastWriteTime(joinPath(folder, L"sub \u00E4"), old));
  std::map<std::wstring, DirectoryEntry> seen;
  auto collect = [&seen](const DirectoryEntry& entry) {
    EXPECT_TRUE(seen.emplace(entry.name, entry).second) << toUtf8(entry.name);
  };
  ASSERT_TRUE(forEachDirectoryEntry(folder, collect));
  EXPECT_EQ(seen.size(), linked ? 3u : 2u);
  EXPECT_TRUE(seen[L"sub \u00E4"].directory);
  EXPECT_FALSE(seen[L"sub \u00E4"].link);
  EXPECT_EQ(seen[L"sub \u00E4"].lastWrite100ns / 10000000, old / 10000000);
  EXPECT_FALSE(seen[L"file.txt"].directory);
  EXPECT_FALSE(seen[L"file.txt"].link);
  if (linked) {
    EXPECT_TRUE(seen[L"link"].link);
    EXPECT_FALSE(seen[L"link"].directory);
  }
  EXPECT_FALSE(forEachDirectoryEntry(path(L"missing"), collect));
}

} // namespace
