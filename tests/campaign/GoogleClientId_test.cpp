#include "campaign/GoogleClientId.h"

#include <gtest/gtest.h>

#include "config/RegistryFactsFixture.h"
#include "config/RegistryKeys.h"
#include "utils/Registry.h"

namespace {

using GoogleClientId = RegistryFactsTest;

TEST_F(GoogleClientId, IsStoredAsUtf16UnderCurrentUser) {
  storeGoogleClientId("1234567890.0987654321");
  EXPECT_EQ(readRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, L"GoogleClientId"),
            L"1234567890.0987654321");
  storeGoogleClientId("gr\xC3\xBC\xC3\x9F");
  EXPECT_EQ(readRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, L"GoogleClientId"),
            L"gr\u00fc\u00df");
  // A text that is no UTF-8 leaves the stored one untouched.
  storeGoogleClientId("bad \xC3\x28");
  EXPECT_EQ(readRegistryString(RegistryRoot::CurrentUser, RegistryKeys::mainKey, L"GoogleClientId"),
            L"gr\u00fc\u00df");
  EXPECT_EQ(
      readRegistryString(RegistryRoot::LocalMachine, RegistryKeys::mainKey, L"GoogleClientId"),
      L"");
}

} // namespace
