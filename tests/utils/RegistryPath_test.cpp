#include "utils/RegistryPath.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistryPath, OnlyNamesJoinedBySingleBackslashesAreKeyPaths) {
  const struct {
    const wchar_t* path;
    bool valid;
  } cases[] = {
      {L"Software", true},
      {L"SOFTWARE\\Quillworks\\QuillmereClient\\MainApp", true},
      {L"Software\\Sub Key\\with blanks", true},
      {L"", false},
      {L"\\", false},
      {L"\\Software\\Quillworks", false},
      {L"Software\\Quillworks\\", false},
      {L"Software\\\\Quillworks", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isValidRegistryKeyPath(c.path), c.valid)
        << testing::PrintToString(std::wstring(c.path));
  }
}

} // namespace
