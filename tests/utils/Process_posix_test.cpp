#include "utils/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <vector>

#include "support/TestEnvironment.h"
#include "utils/Handles_posix.h"
#include "utils/HeldFile.h"
#include "utils/TextConversion.h"

namespace {

// POSIX exit statuses are 8 bits wide; a program ended by a signal reports 128 + the signal.
TEST(ProcessOnPosix, SignalsReadAsAShellReportsThem) {
  EXPECT_EQ(runProcessAndWait(L"sh -c \"kill -TERM $$\""), 128u + 15u);
  EXPECT_EQ(runProcessAndWait(L"sh -c \"exit 300\""), 300u % 256u);
}

} // namespace

namespace {

class ProcessStandIn : public IsolatedTest {};

// A downloaded program has no execute bit; Windows would run it all the same.
TEST_F(ProcessStandIn, RunsAProgramFileWithoutItsExecuteBit) {
  const std::string copy = folder() + "/setup with blanks.exe";
  writeFile(copy, readFile(toUtf8(helperProgram(L"exit_with"))));
  EXPECT_EQ(runProcessAndWait(L"\"" + toUtf16(copy) + L"\" 42"), 42u);
}

} // namespace

namespace {

class StartedProgramOnPosix : public IsolatedTest {
protected:
  // The descriptors that `start` left open in the helper that lists them.
  std::vector<int> inherited(const std::function<std::uint32_t(const std::wstring&)>& start) {
    const std::string listing = folder() + "/listing";
    std::remove(listing.c_str());
    const std::wstring commandLine =
        L"\"" + helperProgram(L"list_descriptors") + L"\" \"" + toUtf16(listing) + L"\"";
    EXPECT_EQ(start(commandLine), 0u);
    std::vector<int> descriptors;
    std::istringstream lines(readFile(listing));
    for (int fd = 0; lines >> fd;) {
      descriptors.push_back(fd);
    }
    EXPECT_FALSE(descriptors.empty()) << "no listing";
    return descriptors;
  }
};

// Only standard input, output and error reach a started program: no other descriptor of the
// installer (telemetry's sockets among them), whether it was opened to be inherited or not.
TEST_F(StartedProgramOnPosix, InheritsNoDescriptorButTheStandardOnes) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0); // without close-on-exec
  const UniqueFd readEnd(ends[0]);
  const UniqueFd writeEnd(ends[1]);
  const auto run = [](const std::wstring& commandLine) { return runProcessAndWait(commandLine); };
  const auto runHeld = [](const std::wstring& commandLine) {
    HeldFile program;
    EXPECT_TRUE(program.open(helperProgram(L"list_descriptors")));
    return runHeldProgramAndWait(program, commandLine, {});
  };
  for (const auto& start : {std::function<std::uint32_t(const std::wstring&)>(run),
                            std::function<std::uint32_t(const std::wstring&)>(runHeld)}) {
    for (const int fd : inherited(start)) {
      EXPECT_LE(fd, 2);
    }
  }
}

} // namespace
