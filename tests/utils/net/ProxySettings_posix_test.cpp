#include "utils/net/ProxySettings.h"

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "utils/Registry.h"

namespace {

const wchar_t* const kInternetSettings =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class ProxySettingsStandIn : public IsolatedTest {
protected:
  void set(const wchar_t* name, const wchar_t* value) {
    writeRegistryString(RegistryRoot::CurrentUser, kInternetSettings, name, value);
  }
};

// The registry stand-in's Internet settings take the place of WinHTTP's reading.
TEST_F(ProxySettingsStandIn, ReadsTheUsersInternetSettings) {
  ProxySettings none = readUserProxySettings();
  EXPECT_FALSE(none.autoDetect);
  EXPECT_EQ(none.proxy + none.bypass + none.autoConfigUrl, L"");

  set(L"ProxyServer", L"proxy.example:3128");
  set(L"ProxyOverride", L"<local>;*.example");
  // A proxy that is not switched on is none.
  EXPECT_EQ(readUserProxySettings().proxy, L"");
  set(L"ProxyEnable", L"1");
  set(L"AutoConfigURL", L"http://wpad.example/proxy.pac");
  set(L"AutoDetect", L"1");
  const ProxySettings settings = readUserProxySettings();
  EXPECT_EQ(settings.proxy, L"proxy.example:3128");
  EXPECT_EQ(settings.bypass, L"<local>;*.example");
  EXPECT_EQ(settings.autoConfigUrl, L"http://wpad.example/proxy.pac");
  EXPECT_TRUE(settings.autoDetect);
}

} // namespace
