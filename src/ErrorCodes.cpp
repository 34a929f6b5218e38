#include "ErrorCodes.h"

#include "config/BackendHosts.h"
#include "utils/StringUtils.h"
#include "utils/TextConversion.h"

namespace {

// The errors' numbers, in the order of MessageKeys.h; never renumbered (support reads them).
const struct {
  const wchar_t* key;
  int number;
} kErrorNumbers[] = {
    {MessageKeys::ConnectionError, 101},
    {MessageKeys::DownloadFailed, 102},
    {MessageKeys::CouldNotInstall, 103},
    {MessageKeys::CouldNotInstallUac, 104},
    {MessageKeys::SingleInstanceOnly, 105},
    {MessageKeys::CouldNotStart, 106},
    {MessageKeys::UnknownError, 107},
    {MessageKeys::RemoteVersionInfoValidationError, 108},
    {MessageKeys::WinXPShutdown, 109},
};

} // namespace

std::string errorCode(const MessageKey& key, int cause) {
  int number = 100;
  for (const auto& row : kErrorNumbers) {
    if (key == row.key) {
      number = row.number;
    }
  }
  return "QM-" + std::to_string(number) + "-" + std::to_string(cause < 0 ? 0 : cause);
}

bool mayTryAgain(const MessageKey& key, int cause) {
  return key == MessageKeys::ConnectionError || key == MessageKeys::DownloadFailed ||
         key == MessageKeys::RemoteVersionInfoValidationError ||
         (key == MessageKeys::CouldNotInstall && cause == kCauseSetupRefused);
}

std::wstring supportAddress(const std::string& code, const std::wstring& language) {
  const std::string base = BackendHosts::supportUrl;
  return toUtf16Lenient(base + (base.find('?') == std::string::npos ? "?" : "&") +
                        "code=" + percentEncode(code) + "&lang=" +
                        percentEncode(toUtf8Lenient(language)));
}

std::wstring withSupportAddress(const std::wstring& text, const std::string& code,
                                const std::wstring& language) {
  const std::wstring plain = L"href=\"" + toUtf16Lenient(BackendHosts::supportUrl) + L"\"";
  const std::wstring coded = L"href=\"" + supportAddress(code, language) + L"\"";
  std::wstring out = text;
  for (std::size_t at = out.find(plain); at != std::wstring::npos;
       at = out.find(plain, at + coded.size())) {
    out.replace(at, plain.size(), coded);
  }
  return out;
}
