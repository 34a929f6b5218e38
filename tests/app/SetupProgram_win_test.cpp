#include "SetupProgram.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "utils/Clock.h"
#include "utils/Files.h"
#include "utils/Handles_win.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

class SetupFolderOnWindows : public IsolatedTest {};

// A process that the setup started may still hold a file of the folder without sharing its
// deletion when the run removes the folder: the folder stays. A later run, a day on, sweeps it
// away once the file has been let go; while it is still held, the sweep leaves it for the next.
TEST_F(SetupFolderOnWindows, AFolderKeptByAHeldFileIsSweptByALaterRun) {
  const std::wstring parent = wideFolder();
  const std::wstring folder = joinPath(parent, randomSetupFolderName());
  const std::wstring held = joinPath(folder, L"helper.dll");
  ASSERT_EQ(createNewDirectory(folder), NewDirectory::Created);
  writeFile(toUtf8(held), "in use");
  writeFile(toUtf8(joinPath(folder, L"QuillmereLoginSetup.exe")), "setup");
  UniqueFileHandle holder(::CreateFileW(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(holder);
  EXPECT_FALSE(removeDirectoryTree(folder));
  EXPECT_TRUE(fileExists(held));

  const std::int64_t dayAgo = systemTime100ns() - kSetupFolderSweepAge;
  sweepSetupFolders(parent, dayAgo);
  EXPECT_TRUE(fileExists(held)) << "a folder of less than a day is left";
  ASSERT_TRUE(setLastWriteTime(folder, dayAgo - 60 * 10000000LL));
  sweepSetupFolders(parent, dayAgo);
  EXPECT_TRUE(fileExists(held)) << "a file still held stays";
  holder.reset();
  sweepSetupFolders(parent, dayAgo);
  EXPECT_FALSE(fileExists(folder));
}

} // namespace
