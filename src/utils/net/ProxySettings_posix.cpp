// Stands in for WinHTTP's reading of the user's proxy settings with the registry stand-in's
// per-user Internet settings, whose values are texts: ProxyEnable ("1" turns the static proxy on),
// ProxyServer, ProxyOverride and AutoConfigURL as Windows names them, and AutoDetect ("1"), which
// Windows keeps in its connection settings record instead.
#include "utils/net/ProxySettings.h"

#include "utils/Registry.h"

namespace {

const wchar_t* const kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

std::wstring setting(const wchar_t* name) {
  return readRegistryString(RegistryRoot::CurrentUser, kInternetSettings, name);
}

} // namespace

ProxySettings readUserProxySettings() {
  ProxySettings settings;
  if (setting(L"ProxyEnable") == L"1") {
    settings.proxy = setting(L"ProxyServer");
    settings.bypass = setting(L"ProxyOverride");
  }
  settings.autoConfigUrl = setting(L"AutoConfigURL");
  settings.autoDetect = setting(L"AutoDetect") == L"1";
  return settings;
}
