#include "utils/OwnFolder.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/TestEnvironment.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

class OwnFolderTest : public IsolatedTest {
protected:
  std::wstring at(const std::wstring& relative) const { return joinPath(wideFolder(), relative); }
  // The chain a/b/c under the test's folder, links removed from b on.
  bool openChain(OwnFolder& folder, std::string& why) const {
    return folder.open(wideFolder(), {L"a", L"b", L"c"}, why, 1);
  }
};

// The chain is made where missing and held; letting go removes its folders from the innermost
// up while they are empty, and never the base.
TEST_F(OwnFolderTest, TheChainIsMadeAndRemovedWhileEmpty) {
  OwnFolder folder;
  std::string why;
  ASSERT_TRUE(openChain(folder, why)) << why;
  EXPECT_EQ(folder.path(), joinPath(joinPath(at(L"a"), L"b"), L"c"));
  EXPECT_EQ(isDirectory(folder.path()), 1);
  folder.releaseRemovingEmpty();
  EXPECT_FALSE(folder.valid());
  EXPECT_FALSE(fileExists(at(L"a")));
  EXPECT_EQ(isDirectory(wideFolder()), 1);

  ASSERT_TRUE(openChain(folder, why)) << why;
  writeFile(toUtf8(joinPath(at(L"a"), L"keep")), "k");
  folder.releaseRemovingEmpty();
  EXPECT_FALSE(fileExists(joinPath(at(L"a"), L"b")));
  EXPECT_TRUE(fileExists(joinPath(at(L"a"), L"keep")));
}

// A link in the chain is never followed: at a folder that is not the program's alone it is
// refused, at one of its own folders it is removed and the folder made anew; what it pointed at
// stays as it was.
TEST_F(OwnFolderTest, ALinkInTheChainIsRefusedOrReplaced) {
  ASSERT_TRUE(createDirectories(toUtf8(at(L"outside"))));
  writeFile(toUtf8(joinPath(at(L"outside"), L"keep")), "k");
  if (!makeFolderLink(at(L"a"), at(L"outside"))) {
    GTEST_SKIP() << "this platform makes no folder links (Wine 8 makes no junctions; the "
                    "end-to-end tests plant the host's links under Wine)";
  }
  OwnFolder folder;
  std::string why;
  EXPECT_FALSE(openChain(folder, why));
  EXPECT_NE(why.find("is a link or no folder"), std::string::npos) << why;
  EXPECT_FALSE(fileExists(joinPath(at(L"outside"), L"b")));
  ASSERT_TRUE(removeDirectoryTree(at(L"a")));
  ASSERT_TRUE(createDirectories(toUtf8(at(L"a"))));
  ASSERT_TRUE(makeFolderLink(joinPath(at(L"a"), L"b"), at(L"outside")));
  ASSERT_TRUE(openChain(folder, why)) << why;
  EXPECT_EQ(isDirectory(joinPath(joinPath(at(L"a"), L"b"), L"c")), 1);
  EXPECT_FALSE(fileExists(joinPath(at(L"outside"), L"c")));
  EXPECT_EQ(readFile(toUtf8(joinPath(at(L"outside"), L"keep"))), "k");
}

// Only a regular file with one name is read or written; anything else at the name is refused
// without touching what it leads to, and removed as itself.
TEST_F(OwnFolderTest, OnlyRegularFilesWithOneNameAreReadOrWritten) {
  OwnFolder folder;
  std::string why;
  ASSERT_TRUE(openChain(folder, why)) << why;
  const std::wstring outside = at(L"outside.bin");
  const std::wstring entry = folder.entryPath(L"entry");
  const struct {
    const char* name;
    std::function<bool()> plant;
  } cases[] = {
      {"a link to a file", [&] { return makeFileLink(entry, outside); }},
      {"a second name of a file", [&] { return makeHardLink(entry, outside); }},
      {"a folder", [&] { return createDirectories(toUtf8(entry)); }},
      {"a FIFO", [&] { return makeFifo(entry); }},
  };
  int planted = 0;
  for (const auto& c : cases) {
    writeFile(toUtf8(outside), "outside");
    if (!c.plant()) {
      continue; // not on this platform (Wine 8: no symbolic links; no FIFOs on Windows)
    }
    ++planted;
    std::uint64_t size = 0;
    std::string bytes;
    EXPECT_EQ(folder.inspect(L"entry", size), OwnFolder::Kind::Other) << c.name;
    EXPECT_FALSE(folder.read(L"entry", bytes, 100)) << c.name;
    for (const bool append : {true, false}) {
      UniqueFile file(folder.openForWriting(L"entry", append, &why));
      EXPECT_FALSE(file) << c.name;
    }
    EXPECT_FALSE(folder.moveOut(L"entry", at(L"moved")));
    EXPECT_TRUE(folder.remove(L"entry")) << c.name;
    EXPECT_EQ(folder.inspect(L"entry", size), OwnFolder::Kind::Missing) << c.name;
    EXPECT_EQ(readFile(toUtf8(outside)), "outside") << c.name;
  }
  EXPECT_GE(planted, 2);
  // The regular file itself: made, appended to, emptied, read, renamed.
  for (const bool append : {true, true, false, true}) {
    UniqueFile file(folder.openForWriting(L"entry", append, &why));
    ASSERT_TRUE(file) << why;
    std::fputs("ab", file.get());
  }
  std::string bytes;
  EXPECT_TRUE(folder.read(L"entry", bytes, 100));
  EXPECT_EQ(bytes, "abab");
  EXPECT_TRUE(folder.read(L"entry", bytes, 3));
  EXPECT_EQ(bytes, "aba");
  EXPECT_TRUE(folder.rename(L"entry", L"renamed"));
  std::uint64_t size = 0;
  EXPECT_EQ(folder.inspect(L"renamed", size), OwnFolder::Kind::File);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(folder.names(), std::vector<std::wstring>{L"renamed"});
}

// A file moved out goes whole to its target, which it replaces, and is gone from the folder.
TEST_F(OwnFolderTest, AFileMovedOutReplacesItsTarget) {
  OwnFolder folder;
  std::string why;
  ASSERT_TRUE(openChain(folder, why)) << why;
  {
    UniqueFile file(folder.openForWriting(L"setup", false));
    ASSERT_TRUE(file);
    std::fputs("setup bytes", file.get());
  }
  writeFile(toUtf8(at(L"target.exe")), "older");
  EXPECT_TRUE(folder.moveOut(L"setup", at(L"target.exe")));
  EXPECT_EQ(readFile(toUtf8(at(L"target.exe"))), "setup bytes");
  std::uint64_t size = 0;
  EXPECT_EQ(folder.inspect(L"setup", size), OwnFolder::Kind::Missing);
}

} // namespace
