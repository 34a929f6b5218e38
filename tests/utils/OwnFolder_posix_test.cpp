#include "utils/OwnFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/TestEnvironment.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/TextConversion.h"

namespace {

class OwnFolderOnPosix : public IsolatedTest {
protected:
  void SetUp() override {
    IsolatedTest::SetUp();
    // A folder on another file system than the test's: /dev/shm is a tmpfs.
    char pattern[] = "/dev/shm/qm-own-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    other_ = pattern;
  }
  void TearDown() override {
    removeDirectoryTree(toUtf16(other_));
    IsolatedTest::TearDown();
  }
  std::string other_;
};

// Where the folder and the target lie on different file systems, the file is copied whole and
// removed from the folder, and the copy is for its owner alone; so is a renamed one.
TEST_F(OwnFolderOnPosix, AFileMovedOutAcrossFileSystemsArrivesWholeAndPrivate) {
  struct stat base = {};
  struct stat shm = {};
  ASSERT_EQ(::stat(folder().c_str(), &base), 0);
  ASSERT_EQ(::stat(other_.c_str(), &shm), 0);
  ASSERT_NE(base.st_dev, shm.st_dev) << "the test needs two file systems";
  for (const std::string& target : {other_ + "/moved.exe", folder() + "/moved.exe"}) {
    OwnFolder own;
    std::string why;
    ASSERT_TRUE(own.open(toUtf16(folder()), {L"kept"}, why)) << why;
    {
      UniqueFile file(own.openForWriting(L"download.partial", false));
      ASSERT_TRUE(file);
      std::fputs(std::string(100000, 's').c_str(), file.get());
    }
    ::chmod((folder() + "/kept/download.partial").c_str(), 0644);
    EXPECT_TRUE(own.moveOut(L"download.partial", toUtf16(target))) << target;
    EXPECT_EQ(readFile(target), std::string(100000, 's')) << target;
    std::uint64_t size = 0;
    EXPECT_EQ(own.inspect(L"download.partial", size), OwnFolder::Kind::Missing) << target;
    struct stat facts = {};
    ASSERT_EQ(::stat(target.c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u) << target;
  }
}

// replaceFile moves across file systems too, as Windows' move does across volumes.
TEST_F(OwnFolderOnPosix, ReplacingAFileWorksAcrossFileSystems) {
  writeFile(folder() + "/from", "bytes");
  writeFile(other_ + "/to", "older");
  EXPECT_TRUE(replaceFile(toUtf16(folder() + "/from"), toUtf16(other_ + "/to")));
  EXPECT_EQ(readFile(other_ + "/to"), "bytes");
  EXPECT_FALSE(fileExists(toUtf16(folder() + "/from")));
}

// A file of another user, or a folder of another user in the chain, is not the program's own.
TEST_F(OwnFolderOnPosix, EntriesOfAnotherUserAreNotOurs) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "only root can hand a file to another user";
  }
  OwnFolder own;
  std::string why;
  ASSERT_TRUE(own.open(toUtf16(folder()), {L"kept"}, why)) << why;
  writeFile(folder() + "/kept/foreign", "theirs");
  ASSERT_EQ(::chown((folder() + "/kept/foreign").c_str(), 65534, 65534), 0);
  std::uint64_t size = 0;
  EXPECT_EQ(own.inspect(L"foreign", size), OwnFolder::Kind::Other);
  UniqueFile file(own.openForWriting(L"foreign", true));
  EXPECT_FALSE(file);
  ASSERT_EQ(::mkdir((folder() + "/theirs").c_str(), 0777), 0);
  ASSERT_EQ(::chown((folder() + "/theirs").c_str(), 65534, 65534), 0);
  OwnFolder foreign;
  EXPECT_FALSE(foreign.open(toUtf16(folder()), {L"theirs"}, why));
  EXPECT_NE(why.find("no folder of the user's own"), std::string::npos) << why;
}

} // namespace
