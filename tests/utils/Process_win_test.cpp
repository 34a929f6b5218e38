#include "utils/Process.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "support/TestEnvironment.h"
#include "utils/Handles_win.h"
#include "utils/HeldFile.h"

namespace {

TEST(ProcessOnWindows, ExitCodesAboveIntMaxStayUnsigned) {
  const std::wstring program = L"\"" + helperProgram(L"exit_with") + L"\"";
  EXPECT_EQ(runProcessAndWait(program + L" 2147483648"), 2147483648u);
  EXPECT_EQ(runProcessAndWait(program + L" 4294967295"), 4294967295u);
}

// A started program inherits none of the installer's handles, even inheritable ones (Winsock's
// sockets, telemetry's among them, are inheritable by default): a handle value of the installer's
// is of no use to it.
TEST(ProcessOnWindows, AStartedProgramCannotUseTheInstallersHandles) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE readHandle = nullptr;
  HANDLE writeHandle = nullptr;
  ASSERT_TRUE(::CreatePipe(&readHandle, &writeHandle, &inheritable, 0));
  const UniqueKernelHandle readEnd(readHandle);
  UniqueKernelHandle writeEnd(writeHandle);
  const std::wstring program = helperProgram(L"use_handle");
  const std::wstring commandLine =
      L"\"" + program + L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(writeEnd.get()));
  EXPECT_EQ(runProcessAndWait(commandLine), 0u);
  HeldFile held;
  ASSERT_TRUE(held.open(program));
  EXPECT_EQ(runHeldProgramAndWait(held, commandLine, {}), 0u);
  // Nothing came through the pipe (with no writer left, an empty pipe may also answer "broken").
  writeEnd.reset();
  DWORD available = 0;
  ::PeekNamedPipe(readEnd.get(), nullptr, 0, nullptr, &available, nullptr);
  EXPECT_EQ(available, 0u);
}

} // namespace
