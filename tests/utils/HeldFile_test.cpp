#include "utils/HeldFile.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/TestEnvironment.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/Process.h"
#include "utils/TextConversion.h"

namespace {

// The file name ending of programs on this platform.
const std::wstring kProgramSuffix = helperProgram(L"x").substr(helperProgram(L"x").rfind(L'x') + 1);

class HeldFiles : public IsolatedTest {
protected:
  std::wstring path(const std::wstring& name) const { return joinPath(wideFolder(), name); }
  // A copy of the exit_with helper in the test's folder.
  std::wstring helperCopy(const std::wstring& name) const {
    const std::wstring copy = path(name);
    writeFile(toUtf8(copy), readFile(toUtf8(helperProgram(L"exit_with"))));
    return copy;
  }
};

TEST_F(HeldFiles, ViewsTheWholeFileUntilClosed) {
  const std::wstring file = path(L"setup \u00E4.bin");
  writeFile(toUtf8(file), std::string("held\0bytes", 10));
  HeldFile held;
  ASSERT_TRUE(held.open(file));
  ASSERT_TRUE(held.mapView());
  ASSERT_EQ(held.size(), 10u);
  EXPECT_EQ(std::memcmp(held.view(), "held\0bytes", 10), 0);
  // The view covers whole pages; the bytes past the file's end read as zero.
  ASSERT_GE(held.viewLength(), 4096u);
  EXPECT_EQ(held.viewLength() % 4096, 0u);
  EXPECT_EQ(held.view()[held.viewLength() - 1], 0);
  held.unmapView();
  EXPECT_EQ(held.view(), nullptr);
  EXPECT_EQ(held.viewLength(), 0u);
  EXPECT_TRUE(held.isOpen());
  HeldFile moved = std::move(held);
  EXPECT_FALSE(held.isOpen());
  EXPECT_TRUE(moved.isOpen());
  moved.close();
  EXPECT_FALSE(moved.isOpen());
  EXPECT_EQ(moved.nativeHandle(), -1);
  EXPECT_TRUE(deleteFile(file));
}

TEST_F(HeldFiles, EmptyMissingAndFolderPaths) {
  const std::wstring empty = path(L"empty");
  writeFile(toUtf8(empty), "");
  HeldFile held;
  ASSERT_TRUE(held.open(empty));
  EXPECT_TRUE(held.mapView());
  EXPECT_EQ(held.size(), 0u);
  EXPECT_EQ(held.view(), nullptr);
  EXPECT_FALSE(held.open(path(L"missing")));
  EXPECT_FALSE(held.isOpen());
  EXPECT_FALSE(held.open(wideFolder()));
  EXPECT_FALSE(held.mapView());
}

TEST_F(HeldFiles, TheHeldProgramRunsAndIsReleasedOnceStarted) {
  const std::wstring program = helperCopy(L"held program" + kProgramSuffix);
  HeldFile held;
  ASSERT_TRUE(held.open(program));
  EXPECT_EQ(runHeldProgramAndWait(held, L"\"" + program + L"\" 42", {}), 42u);
  EXPECT_FALSE(held.isOpen());
  EXPECT_TRUE(deleteFile(program));
  // Nothing held: nothing runs.
  EXPECT_EQ(runHeldProgramAndWait(held, L"\"" + program + L"\" 42", {}), 0u);
}

// The program starts in the folder it is given (a setup looks beside itself, not in the folder
// the installer happened to be started from), or in this process's own when given none; a
// folder that cannot be entered starts nothing.
TEST_F(HeldFiles, TheHeldProgramStartsInTheFolderItIsGiven) {
  const std::wstring program = helperCopy(L"held program" + kProgramSuffix);
  const std::wstring work = path(L"work \u00E4");
  ASSERT_TRUE(createDirectories(toUtf8(work)));
  writeFile(toUtf8(joinPath(work, L"marker")), "here");
  const struct {
    const char* name;
    std::wstring folder;
    std::uint32_t code;
  } cases[] = {
      {"the given folder", work, 42u},         // the marker opens: 42
      {"the caller's own", L"", 1u},           // no marker there: 1
      {"a missing folder", path(L"gone"), 0u}, // not started
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeldFile held;
    ASSERT_TRUE(held.open(program));
    EXPECT_EQ(runHeldProgramAndWait(held, L"\"" + program + L"\" 42 marker", c.folder), c.code);
    EXPECT_FALSE(held.isOpen());
  }
}

TEST_F(HeldFiles, AHeldFileThatIsNoProgramDoesNotStart) {
  const std::wstring file = path(L"no program" + kProgramSuffix);
  writeFile(toUtf8(file), std::string(4096, 'x'));
  HeldFile held;
  ASSERT_TRUE(held.open(file));
  EXPECT_EQ(runHeldProgramAndWait(held, L"\"" + file + L"\" 42", {}), 0u);
  EXPECT_FALSE(held.isOpen());
}

} // namespace
