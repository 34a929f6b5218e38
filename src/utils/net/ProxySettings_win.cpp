#include "utils/net/ProxySettings.h"

#include <windows.h>
#include <winhttp.h>

#include <cwchar>
#include <type_traits>

#include "utils/Handles_win.h"
#include "utils/SystemLibrary_win.h"

namespace {

// winhttp is no KnownDLL: its function is taken from System32 only.
using GetUserProxyConfigFunction = BOOL(WINAPI*)(WINHTTP_CURRENT_USER_IE_PROXY_CONFIG*);
// The SDK's own type, calling convention included (a pointer without WINAPI would corrupt the
// stack on 32-bit x86).
static_assert(
    std::is_same_v<GetUserProxyConfigFunction, decltype(&::WinHttpGetIEProxyConfigForCurrentUser)>);

// A text of the configuration, at most kMaxProxySettingChars characters; empty for none.
std::wstring configText(const UniqueGlobalText& text) {
  return text ? std::wstring(text.get(), ::wcsnlen(text.get(), kMaxProxySettingChars))
              : std::wstring();
}

} // namespace

ProxySettings readUserProxySettings() {
  static const auto getUserProxyConfig = systemFunctionAs<GetUserProxyConfigFunction>(
      L"winhttp.dll", "WinHttpGetIEProxyConfigForCurrentUser");
  ProxySettings settings;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config = {};
  if (getUserProxyConfig == nullptr || !getUserProxyConfig(&config)) {
    return settings;
  }
  // The texts are the caller's, to be released with GlobalFree.
  const UniqueGlobalText autoConfigUrl(config.lpszAutoConfigUrl);
  const UniqueGlobalText proxy(config.lpszProxy);
  const UniqueGlobalText bypass(config.lpszProxyBypass);
  settings.autoDetect = config.fAutoDetect != FALSE;
  settings.autoConfigUrl = configText(autoConfigUrl);
  settings.proxy = configText(proxy);
  settings.bypass = configText(bypass);
  return settings;
}
