#include "SetupProgram.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "support/TestEnvironment.h"
#include "utils/Clock.h"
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

TEST(SetupFolderName, IsKnownOnlyInTheFormItIsDrawnIn) {
  const std::wstring digits = L"0123456789abcdef0123456789abcdef";
  const struct {
    std::wstring name;
    bool known;
  } cases[] = {
      {L"QuillmereSetup-" + digits, true},
      {randomSetupFolderName(), true},
      {L"QuillmereSetup-" + digits.substr(1), false},              // a digit short
      {L"QuillmereSetup-" + digits + L"0", false},                 // a digit more
      {L"QuillmereSetup-0123456789ABCDEF0123456789abcdef", false}, // capitals
      {L"QuillmereSetup-0123456789abcdeg0123456789abcdef", false}, // no digit
      {L"quillmereSetup-" + digits, false},
      {L"XQuillmereSetup-" + digits.substr(1), false},
      {L"QuillmereSetup-", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSetupFolderName(c.name), c.known) << toUtf8(c.name);
  }
}

// A later run sweeps away what earlier runs left: setup folders older than a day, with everything
// in them. It leaves young setup folders (a run may still use one), folders and files of any other
// name, and links, even one of a setup folder's name whose target is old.
TEST_F(SetupFolder, ALaterRunSweepsOnlyOldSetupFoldersAndNoLinks) {
  const std::wstring parent = joinPath(wideFolder(), L"temp");
  const std::wstring outside = joinPath(wideFolder(), L"outside");
  ASSERT_TRUE(createDirectories(toUtf8(parent)));
  ASSERT_TRUE(createDirectories(toUtf8(outside)));
  writeFile(toUtf8(joinPath(outside, L"keep.txt")), "keep");
  const auto setup = [&parent](const wchar_t* digits) {
    return joinPath(parent, std::wstring(L"QuillmereSetup-") + digits);
  };
  const std::wstring old = setup(L"0123456789abcdef0123456789abcdef");
  const std::wstring young = setup(L"fedcba9876543210fedcba9876543210");
  const std::wstring link = setup(L"11111111111111111111111111111111");
  const std::wstring file = setup(L"22222222222222222222222222222222");
  const std::vector<std::wstring> otherNames = {
      setup(L"0123456789abcdef0123456789abcde"), setup(L"ABCDEFABCDEFABCDEFABCDEFABCDEFAB"),
      joinPath(parent, L"OtherSetup-0123456789abcdef0123456789abcdef")};
  ASSERT_TRUE(createDirectories(toUtf8(joinPath(old, L"nested"))));
  writeFile(toUtf8(joinPath(joinPath(old, L"nested"), L"QuillmereLoginSetup.exe")), "setup");
  ASSERT_TRUE(createDirectories(toUtf8(young)));
  writeFile(toUtf8(file), "a file");
  for (const std::wstring& other : otherNames) {
    ASSERT_TRUE(createDirectories(toUtf8(other)));
  }
  const bool linked = makeFolderLink(link, outside);

  const std::int64_t now = systemTime100ns();
  const std::int64_t dayAndMinuteAgo = now - kSetupFolderSweepAge - 60 * 10000000LL;
  for (const std::wstring& path :
       {old, file, outside, link, otherNames[0], otherNames[1], otherNames[2]}) {
    if (path != link || linked) {
      ASSERT_TRUE(setLastWriteTime(path, dayAndMinuteAgo)) << toUtf8(path);
    }
  }
  sweepSetupFolders(parent, now - kSetupFolderSweepAge);

  EXPECT_FALSE(fileExists(old));
  for (const std::wstring& stays : {young, file, otherNames[0], otherNames[1], otherNames[2]}) {
    EXPECT_TRUE(fileExists(stays)) << toUtf8(stays);
  }
  EXPECT_EQ(readFile(toUtf8(joinPath(outside, L"keep.txt"))), "keep");
  if (linked) {
    EXPECT_TRUE(fileExists(link));
  }
  // A folder that cannot be listed sweeps nothing and throws nothing.
  sweepSetupFolders(joinPath(wideFolder(), L"missing"), now);
}

} // namespace
