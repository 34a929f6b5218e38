#include "utils/Paths.h"

#include <gtest/gtest.h>

#include <string>

#include "utils/Files.h"
#include "utils/TextConversion.h"

namespace {

// Paths written with the platform's separator S.
std::wstring withSeparators(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'S') {
      c = kPathSeparator;
    }
  }
  return path;
}

TEST(Paths, JoinPathPutsExactlyOneSeparatorBeforeTheName) {
  const struct {
    std::wstring directory, expected;
  } cases[] = {
      {L"CSdir", L"CSdirSinstaller.ini"},   {L"CSdirS", L"CSdirSinstaller.ini"},
      {L"CSdirSS", L"CSdirSinstaller.ini"}, {L"S", L"Sinstaller.ini"},
      {L"SS", L"Sinstaller.ini"},           {L"", L"Sinstaller.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joinPath(withSeparators(c.directory), L"installer.ini"), withSeparators(c.expected));
  }
}

TEST(Paths, DirectoryOfCutsAtTheLastSlashOfEitherKind) {
  EXPECT_EQ(directoryOf(L"C:\\Users\\me\\Downloads\\QuillmereInstaller.exe"),
            L"C:\\Users\\me\\Downloads");
  EXPECT_EQ(directoryOf(L"C:/Users/me/QuillmereInstaller.exe"), L"C:/Users/me");
  EXPECT_EQ(directoryOf(L"C:\\a/b\\c.exe"), L"C:\\a/b");
  EXPECT_EQ(directoryOf(L"QuillmereInstaller.exe"), L"QuillmereInstaller.exe");
}

// A full path names one place whatever the current folder and drive; the platform's own form only.
TEST(Paths, AbsolutePathsAreThePlatformsFullPaths) {
  const bool windows = kPathSeparator == L'\\';
  const struct {
    std::wstring path;
    bool absolute;
  } cases[] = {
      {L"", false},
      {L"temp", false},
      {L"./temp", false},
      {L"/tmp/", !windows},
      {L"C:\\Temp\\", windows},
      {L"c:/Temp/", windows},
      {L"C:Temp\\", false}, // the current folder of drive C:
      {L"\\Temp\\", false}, // the root of the current drive on Windows
      {L"\\\\server\\share\\", windows},
      {L"\\\\?\\C:\\Temp\\", windows},
      {L"1:\\Temp\\", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isAbsolutePath(c.path), c.absolute) << toUtf8(c.path);
  }
}

TEST(Paths, FoldersOfTheRunningProcess) {
  const std::wstring module = modulePath();
  ASSERT_FALSE(module.empty());
  EXPECT_TRUE(fileExists(module));
  EXPECT_EQ(isDirectory(moduleDirectory()), 1);

  const std::wstring temp = tempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), kPathSeparator);
  // (The Windows C runtime's _wstat refuses a trailing backslash, so existence is asked.)
  EXPECT_TRUE(fileExists(temp));

  const std::wstring appData = localAppDataDirectory();
  ASSERT_FALSE(appData.empty());
  EXPECT_NE(appData.back(), kPathSeparator);
  EXPECT_EQ(isDirectory(appData), 1);

  EXPECT_EQ(isDirectory(currentDirectory()), 1);
}

TEST(Paths, NativeSeparatorsOfSourcePaths) {
  const std::string converted = toNativeSeparators("/build/src/utils/Paths.cpp");
  if (kPathSeparator == L'\\') {
    EXPECT_EQ(converted, "\\build\\src\\utils\\Paths.cpp");
  } else {
    EXPECT_EQ(converted, "/build/src/utils/Paths.cpp");
  }
}

} // namespace
