#include "config/AcceptedSerial.h"

#include <gtest/gtest.h>

#include "config/RegistryFactsFixture.h"
#include "utils/Registry.h"

namespace {

using AcceptedSerial = RegistryFactsTest;

void storeText(const std::wstring& channel, const std::wstring& text) {
  writeRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, L"VersionSerial." + channel,
                      text);
}

TEST_F(AcceptedSerial, RisesPerChannelAndNeverFalls) {
  EXPECT_EQ(readAcceptedSerial("FINAL"), 0u);
  raiseAcceptedSerial("FINAL", 12);
  raiseAcceptedSerial("FINAL", 5);
  raiseAcceptedSerial("BETA", 3);
  EXPECT_EQ(readAcceptedSerial("FINAL"), 12u);
  EXPECT_EQ(readAcceptedSerial("BETA"), 3u);
  EXPECT_EQ(
      readRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, L"VersionSerial.FINAL"),
      L"12");
  // Nothing under HKEY_LOCAL_MACHINE: the floor is the user's own.
  EXPECT_EQ(
      readRegistryString(RegistryRoot::LocalMachine, RegistryKeys::mainKey, L"VersionSerial.FINAL"),
      L"");
  raiseAcceptedSerial("FINAL", UINT64_MAX);
  EXPECT_EQ(readAcceptedSerial("FINAL"), UINT64_MAX);
}

TEST_F(AcceptedSerial, ADamagedValueReadsAsNoFloorAndIsRepairedByTheNextDocument) {
  const struct {
    std::wstring text;
    std::uint64_t serial;
  } cases[] = {
      {L"42", 42},
      {L"007", 7},
      {L"18446744073709551615", UINT64_MAX},
      {L"18446744073709551616", 0}, // one past 64 bits
      {L"99999999999999999999", 0},
      {L"-1", 0},
      {L"4 2", 0},
      {L" 42", 0},
      {L"0x2a", 0},
      {L"\uff14\uff12", 0}, // full-width digits
  };
  for (const auto& c : cases) {
    storeText(L"QA1", c.text);
    EXPECT_EQ(readAcceptedSerial("QA1"), c.serial) << c.text.size();
  }
  raiseAcceptedSerial("QA1", 9);
  EXPECT_EQ(readAcceptedSerial("QA1"), 9u);
}

} // namespace
