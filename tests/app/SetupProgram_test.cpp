#include "SetupProgram.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/TestEnvironment.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

class SetupFolder : public IsolatedTest {
protected:
  // A name source that gives `names` in turn, then empty names.
  std::function<std::wstring()> names(std::vector<std::wstring> given) {
    return [given, next = std::size_t{0}]() mutable {
      return next < given.size() ? given[next++] : std::wstring();
    };
  }
};

// A name that anyone took before (a folder with a planted file in it, a plain file) is passed
// over, and what is there stays as it was.
TEST_F(SetupFolder, ATakenNameIsNeverUsedAndAnotherIsDrawn) {
  const std::wstring taken = joinPath(wideFolder(), L"taken");
  ASSERT_EQ(createNewDirectory(taken), NewDirectory::Created);
  writeFile(toUtf8(joinPath(taken, L"QuillmereLoginSetup.exe")), "planted");
  writeFile(toUtf8(joinPath(wideFolder(), L"plain")), "file");
  const std::wstring made = createSetupFolder(wideFolder(), names({L"taken", L"plain", L"free"}));
  EXPECT_EQ(made, joinPath(wideFolder(), L"free"));
  EXPECT_EQ(isDirectory(made), 1);
  EXPECT_EQ(readFile(toUtf8(joinPath(taken, L"QuillmereLoginSetup.exe"))), "planted");
  EXPECT_EQ(setupProgramPath(made), joinPath(made, L"QuillmereLoginSetup.exe"));
}

TEST_F(SetupFolder, NoFolderWhenEveryDrawIsTakenOrTheParentIsMissing) {
  ASSERT_EQ(createNewDirectory(joinPath(wideFolder(), L"taken")), NewDirectory::Created);
  EXPECT_EQ(createSetupFolder(wideFolder(), [] { return std::wstring(L"taken"); }), L"");
  EXPECT_EQ(createSetupFolder(joinPath(wideFolder(), L"missing"), names({L"a", L"b"})), L"");
  EXPECT_EQ(createSetupFolder(wideFolder(), names({})), L"");
}

TEST(SetupFolderName, IsDrawnFromTheRandomGenerator) {
  std::set<std::wstring> drawn;
  for (int i = 0; i < 64; ++i) {
    const std::wstring name = randomSetupFolderName();
    ASSERT_EQ(name.size(), 15u + 32u) << toUtf8(name);
    EXPECT_EQ(name.rfind(L"QuillmereSetup-", 0), 0u);
    EXPECT_EQ(name.find_first_not_of(L"0123456789abcdef", 15), std::wstring::npos);
    drawn.insert(name);
  }
  EXPECT_EQ(drawn.size(), 64u);
}

} // namespace
