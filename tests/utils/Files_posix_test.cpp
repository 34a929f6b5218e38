#include "utils/Files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/TestEnvironment.h"
#include "utils/TextConversion.h"

namespace {

class FilesOnPosix : public IsolatedTest {};

// Links in the folder, and the folder given as a link, are removed themselves: what they point at
// outside stays whole.
TEST_F(FilesOnPosix, RemovingATreeNeverFollowsALinkOutOfIt) {
  const std::string outside = folder() + "/outside";
  const std::string inside = folder() + "/inside";
  ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((outside + "/sub").c_str(), 0700), 0);
  writeFile(outside + "/keep.txt", "keep");
  writeFile(outside + "/sub/keep.txt", "keep");
  ASSERT_EQ(::mkdir(inside.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((inside + "/nested").c_str(), 0700), 0);
  ASSERT_EQ(::symlink(outside.c_str(), (inside + "/folder-link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/keep.txt").c_str(), (inside + "/file-link").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/sub").c_str(), (inside + "/nested/deeper-link").c_str()), 0);
  const std::string asLink = folder() + "/as-link";
  ASSERT_EQ(::symlink(outside.c_str(), asLink.c_str()), 0);

  EXPECT_TRUE(removeDirectoryTree(toUtf16(inside)));
  EXPECT_TRUE(removeDirectoryTree(toUtf16(asLink)));

  struct stat facts = {};
  EXPECT_NE(::lstat(inside.c_str(), &facts), 0);
  EXPECT_NE(::lstat(asLink.c_str(), &facts), 0);
  EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
  EXPECT_EQ(readFile(outside + "/sub/keep.txt"), "keep");
}

// The setup's folder is its owner's alone, whatever the process's umask lets through.
TEST_F(FilesOnPosix, ANewDirectoryIsForItsOwnerOnly) {
  const std::string fresh = folder() + "/fresh";
  const mode_t saved = ::umask(0);
  const NewDirectory made = createNewDirectory(toUtf16(fresh));
  ::umask(saved);
  ASSERT_EQ(made, NewDirectory::Created);
  struct stat facts = {};
  ASSERT_EQ(::stat(fresh.c_str(), &facts), 0);
  EXPECT_EQ(facts.st_mode & 07777, 0700u);
}

} // namespace
