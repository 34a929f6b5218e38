// Test support: a fresh folder per test, the POSIX stand-ins pointed into it, and paths of the
// helper programs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "utils/Registry.h"

// A test with a folder of its own. On POSIX, HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and TMPDIR point
// into it for the test's duration, so the registry, application data and temporary stand-ins are
// private to it. Windows keeps the real (Wine prefix) folders and registry.
class IsolatedTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // The test's own folder, without a trailing separator (UTF-8 and wide).
  const std::string& folder() const { return folder_; }
  std::wstring wideFolder() const;

private:
  std::string folder_;
  // POSIX: the isolated variables' values before the test; Windows: TMP's (UTF-8) in the first.
  std::string savedEnvironment_[4];
};

// The path of a helper program built beside the unit tests ("exit_with", say), with ".exe" on
// Windows.
std::wstring helperProgram(const std::wstring& name);

// Removes `keyPath` under `root` with all its values and subkeys (test clean-up only).
void deleteRegistryTree(RegistryRoot root, const std::wstring& keyPath);

// Writes `bytes` to the file at UTF-8 `path`, replacing it.
void writeFile(const std::string& path, const std::string& bytes);
// The bytes of the file at UTF-8 `path`; empty when it cannot be read.
std::string readFile(const std::string& path);

// Points the user's temporary folder at `value` until the test ends: TMPDIR on POSIX (the bytes as
// they are, UTF-8 or not), TMP on Windows (UTF-8). Only in an IsolatedTest, whose end restores it.
void setTemporaryFolderVariable(const std::string& value);

// What the file tests plant: links, attributes and times (wide paths).

// Makes `link` a second name of the file `target` (a hard link); false when it cannot be made.
bool makeHardLink(const std::wstring& link, const std::wstring& target);
// Makes `link` a symbolic link to the file `target`; false when it cannot be made (Wine 8 makes
// none).
bool makeFileLink(const std::wstring& link, const std::wstring& target);
// Makes a FIFO (named pipe) at `path`, whose opening for reading would wait for a writer; false
// where the file system has none (Windows).
bool makeFifo(const std::wstring& path);
// Makes `link` a link to the folder `target`: a symbolic link on POSIX, a junction on Windows.
// False when it cannot be made (Wine 8 makes no junctions).
bool makeFolderLink(const std::wstring& link, const std::wstring& target);
// Makes the file at `path` read-only (POSIX: mode 0444; Windows: FILE_ATTRIBUTE_READONLY), or
// writable again (0644; the attribute cleared).
void setReadOnly(const std::wstring& path, bool readOnly);
// True when the file at `path` is read-only in that sense.
bool isReadOnly(const std::wstring& path);
// Sets the last change of the entry at `path` (a link itself, not what it points at) to
// `time100ns` (100 ns units since 1970-01-01 00:00 UTC); false on failure.
bool setLastWriteTime(const std::wstring& path, std::int64_t time100ns);
