#include "ErrorCodes.h"

#include <gtest/gtest.h>

#include "config/BackendHosts.h"
#include "utils/TextConversion.h"

namespace {

// Each error's code is its number and its cause; only what trying again may mend offers it.
TEST(ErrorCodes, EachErrorHasItsCodeAndOnlySomeMayBeTriedAgain) {
  const struct {
    const wchar_t* key;
    int cause;
    const char* code;
    bool retry;
  } cases[] = {
      {MessageKeys::ConnectionError, 6, "QM-101-6", true},
      {MessageKeys::DownloadFailed, 28, "QM-102-28", true},
      {MessageKeys::CouldNotInstall, kCauseSetupRefused, "QM-103-1", true},
      {MessageKeys::CouldNotInstall, kCauseNotInstalled, "QM-103-2", false},
      {MessageKeys::CouldNotInstallUac, 0, "QM-104-0", false},
      {MessageKeys::SingleInstanceOnly, 0, "QM-105-0", false},
      {MessageKeys::CouldNotStart, 0, "QM-106-0", false},
      {MessageKeys::UnknownError, -3, "QM-107-0", false},
      {MessageKeys::RemoteVersionInfoValidationError, 0, "QM-108-0", true},
      {MessageKeys::WinXPShutdown, 0, "QM-109-0", false},
      {L"NoSuchKey", 0, "QM-100-0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errorCode(c.key, c.cause), c.code) << c.code;
    EXPECT_EQ(mayTryAgain(c.key, c.cause), c.retry) << c.code;
  }
}

// The support page's address carries the code and the language; a text's links to the page are
// made to carry them, other links stay.
TEST(ErrorCodes, TheSupportLinkCarriesTheCodeAndTheLanguage) {
  const std::wstring base = toUtf16(BackendHosts::supportUrl);
  const std::wstring address = supportAddress("QM-102-28", L"de-de");
  EXPECT_EQ(address, base + (base.find(L'?') == std::wstring::npos ? L"?" : L"&") +
                         L"code=QM-102-28&lang=de-de");
  const std::wstring text = L"Code <a href=\"" + base + L"\">Hilfe</a>, <a href=\"https://x\">x</a>";
  EXPECT_EQ(withSupportAddress(text, "QM-102-28", L"de-de"),
            L"Code <a href=\"" + address + L"\">Hilfe</a>, <a href=\"https://x\">x</a>");
}

} // namespace
