#include "InstallerApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

class SetupFolderStep : public IsolatedTest {
protected:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::current_path(savedDirectory_, ignored);
    IsolatedTest::TearDown();
  }

  // Makes `folder` (created) the current directory until the test ends.
  void workIn(const std::string& folder) {
    savedDirectory_ = std::filesystem::current_path();
    std::filesystem::create_directories(std::filesystem::u8path(folder));
    std::filesystem::current_path(std::filesystem::u8path(folder));
  }

private:
  std::filesystem::path savedDirectory_ = std::filesystem::current_path();
};

// The names in the folder at UTF-8 `path`.
std::vector<std::string> entriesOf(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(path))) {
    names.push_back(entry.path().filename().u8string());
  }
  return names;
}

// The setup's folder is made only in a temporary folder that is a full path. The platform gives an
// empty one when its variable holds no UTF-8 (POSIX) or is longer than 259 characters (Windows),
// and a relative one as it is (POSIX): the folder would be made at the root of a drive or in
// whatever folder the installer was started from. Those end the step with "DownloadFailed", and
// nothing is made in the current folder.
TEST_F(SetupFolderStep, IsMadeOnlyInATemporaryFolderThatIsAFullPath) {
  const bool windows = kPathSeparator == L'\\';
  const std::string temp = folder() + (windows ? "\\temp" : "/temp");
  ASSERT_TRUE(createDirectories(temp));
  workIn(folder() + "/started-in");
  ASSERT_TRUE(std::filesystem::create_directory("relative"));
  struct Case {
    std::string name;
    std::string variable;
    bool made;
  };
  std::vector<Case> cases = {{"full path", temp, true}};
  if (windows) {
    cases.push_back({"longer than 259", "C:\\" + std::string(300, 'x'), false});
  } else {
    cases.push_back({"no UTF-8", "/tmp/\xFF\xFE", false});
    cases.push_back({"relative", "relative", false});
    cases.push_back({"current folder", ".", false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setTemporaryFolderVariable(c.variable);
    InstallerApp app;
    if (c.made) {
      app.makeSetupFolder();
      EXPECT_EQ(directoryOf(app.setupFolder), toUtf16(temp));
      EXPECT_EQ(app.setupFolder.substr(temp.size() + 1, 15), L"QuillmereSetup-");
      EXPECT_EQ(isDirectory(app.setupFolder), 1);
      app.removeInstallationFiles();
    } else {
      try {
        app.makeSetupFolder();
        ADD_FAILURE() << "a folder was made: " << toUtf8(app.setupFolder);
        removeDirectoryTree(app.setupFolder);
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "DownloadFailed");
      }
      EXPECT_EQ(app.setupFolder, L"");
    }
    EXPECT_EQ(entriesOf("."), std::vector<std::string>{"relative"});
    EXPECT_EQ(entriesOf("relative"), std::vector<std::string>{});
  }
}

} // namespace
