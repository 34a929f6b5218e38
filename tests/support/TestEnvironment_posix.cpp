#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "utils/TextConversion.h"

namespace {

const char* const kIsolatedVariables[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TMPDIR"};

} // namespace

void IsolatedTest::SetUp() {
  char pattern[] = "/tmp/qm-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  folder_ = pattern;
  const std::string values[4] = {folder_ + "/home", folder_ + "/config", folder_ + "/data",
                                 folder_ + "/tmp"};
  for (int i = 0; i < 4; ++i) {
    const char* saved = ::getenv(kIsolatedVariables[i]);
    savedEnvironment_[i] = saved ? saved : "";
    std::filesystem::create_directories(values[i]);
    ::setenv(kIsolatedVariables[i], values[i].c_str(), 1);
  }
}

void IsolatedTest::TearDown() {
  for (int i = 0; i < 4; ++i) {
    if (savedEnvironment_[i].empty()) {
      ::unsetenv(kIsolatedVariables[i]);
    } else {
      ::setenv(kIsolatedVariables[i], savedEnvironment_[i].c_str(), 1);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void deleteRegistryTree(RegistryRoot, const std::wstring&) {
  // Each test's registry lives in its own folder, removed with it.
}

void setTemporaryFolderVariable(const std::string& value) { ::setenv("TMPDIR", value.c_str(), 1); }

bool makeHardLink(const std::wstring& link, const std::wstring& target) {
  return ::link(toUtf8(target).c_str(), toUtf8(link).c_str()) == 0;
}

bool makeFileLink(const std::wstring& link, const std::wstring& target) {
  return ::symlink(toUtf8(target).c_str(), toUtf8(link).c_str()) == 0;
}

bool makeFifo(const std::wstring& path) { return ::mkfifo(toUtf8(path).c_str(), 0600) == 0; }

bool makeFolderLink(const std::wstring& link, const std::wstring& target) {
  return ::symlink(toUtf8(target).c_str(), toUtf8(link).c_str()) == 0;
}

void setReadOnly(const std::wstring& path, bool readOnly) {
  ::chmod(toUtf8(path).c_str(), readOnly ? 0444 : 0644);
}

bool isReadOnly(const std::wstring& path) {
  struct stat facts = {};
  return ::stat(toUtf8(path).c_str(), &facts) == 0 && (facts.st_mode & 0222) == 0;
}

bool setLastWriteTime(const std::wstring& path, std::int64_t time100ns) {
  timespec times[2] = {};
  times[0].tv_sec = time100ns / 10000000;
  times[0].tv_nsec = static_cast<long>(time100ns % 10000000 * 100);
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, toUtf8(path).c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}
