#include "utils/net/ProxySettings.h"

#include <gtest/gtest.h>

namespace {

struct RouteCase {
  const char* name;
  ProxySettings settings;
  const char* url;
  const char* proxy;   // the route's proxy ("": direct)
  const char* logLine; // the whole line
};

ProxySettings manual(const wchar_t* proxy, const wchar_t* bypass = L"") {
  ProxySettings settings;
  settings.proxy = proxy;
  settings.bypass = bypass;
  return settings;
}

ProxySettings automatic(bool detect, const wchar_t* script, const wchar_t* proxy = L"") {
  ProxySettings settings = manual(proxy);
  settings.autoDetect = detect;
  settings.autoConfigUrl = script;
  return settings;
}

TEST(ProxyRoute, TheStaticProxyServesItsSchemesUnlessTheHostIsBypassed) {
  const RouteCase cases[] = {
      {"no settings", {}, "http://a.example/x", "", "Using no proxy for http://a.example/x"},
      {"for every scheme", manual(L"proxy.example:3128"), "https://a.example/",
       "http://proxy.example:3128",
       "Using proxy: http://proxy.example:3128 for https://a.example/"},
      {"no port is port 80", manual(L"proxy.example"), "http://a.example/",
       "http://proxy.example:80", "Using proxy: http://proxy.example:80 for http://a.example/"},
      {"written as a URL", manual(L"HTTP://10.0.0.1:8080/"), "http://a.example/",
       "http://10.0.0.1:8080", "Using proxy: http://10.0.0.1:8080 for http://a.example/"},
      {"per scheme, http", manual(L"http=h1:1;https=h2:2"), "http://a.example/", "http://h1:1",
       "Using proxy: http://h1:1 for http://a.example/"},
      {"per scheme, https", manual(L" http=h1:1 ; https=h2:2 "), "https://a.example/",
       "http://h2:2", "Using proxy: http://h2:2 for https://a.example/"},
      {"a scheme's own before the general", manual(L"h0:9;HTTPS=h2:2"), "https://a.example/",
       "http://h2:2", "Using proxy: http://h2:2 for https://a.example/"},
      {"none for the scheme", manual(L"http=h1:1"), "https://a.example/", "",
       "Using no proxy for https://a.example/ (the proxy settings name none for https)"},
      {"IPv6 proxy", manual(L"[::1]:3128"), "http://a.example/", "http://[::1]:3128",
       "Using proxy: http://[::1]:3128 for http://a.example/"},
      {"another kind of proxy", manual(L"socks5://h:1080"), "http://a.example/", "",
       "Using no proxy for http://a.example/ (the proxy \"socks5://h:1080\" is not understood)"},
      {"a bad port", manual(L"h:99999"), "http://a.example/", "",
       "Using no proxy for http://a.example/ (the proxy \"h:99999\" is not understood)"},
      {"an address that cannot be read", manual(L"h:1"), "no address", "",
       "Using no proxy for no address (its address cannot be read)"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyRoute route = proxyRouteFor(c.settings, c.url);
    EXPECT_EQ(route.proxy, c.proxy);
    EXPECT_EQ(route.logLine, c.logLine);
  }
}

TEST(ProxyRoute, BypassEntriesMatchTheHostsTheyName) {
  // (bypass list, URL, whether the URL goes direct)
  const struct {
    const wchar_t* bypass;
    const char* url;
    bool direct;
  } cases[] = {
      {L"<local>", "https://localhost:8443/", true},
      {L"<local>", "http://a.example/", false},
      {L"<local>", "http://127.0.0.1/", false},
      {L"*.example.com", "http://a.b.example.com/x", true},
      {L"*.example.com", "http://example.com/", false},
      {L"10.*", "http://10.1.2.3:8080/", true},
      {L"10.*", "http://110.1.2.3/", false},
      {L"EVENTS.Example", "https://events.example/", true},
      {L"127.0.0.1:18080", "http://127.0.0.1:18080/a", true},
      {L"127.0.0.1:18080", "http://127.0.0.1:9999/a", false},
      {L"a.example:*", "http://a.example:1/", true},
      {L"https://a.example", "https://a.example/", true},
      {L"https://a.example", "http://a.example/", false},
      {L"[::1]", "http://[::1]:8080/", true},
      {L"x.example;  <local> ;*.example.com", "http://b.example.com/", true},
      {L"a*b*c", "http://axxbyyc/", true},
      {L"a*b*c", "http://axxbyy/", false},
      {L"*", "http://anything.example/", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url));
    const ProxyRoute route = proxyRouteFor(manual(L"proxy.example:3128", c.bypass), c.url);
    EXPECT_EQ(route.proxy.empty(), c.direct);
    if (c.direct) {
      EXPECT_EQ(route.logLine, std::string("Using no proxy for ") + c.url +
                                   " (its host is in the proxy bypass list)");
    }
  }
}

TEST(ProxyRoute, AutomaticConfigurationIsLeftToTheSystemDownloader) {
  EXPECT_EQ(proxyRouteFor(automatic(true, L""), "http://a.example/").logLine,
            "Using no proxy for http://a.example/ (automatic proxy detection is left to the "
            "system downloader)");
  const ProxyRoute script =
      proxyRouteFor(automatic(true, L"http://wpad.example/proxy.pac", L"h:1"), "http://a.example/");
  EXPECT_EQ(script.proxy, "http://h:1");
  EXPECT_EQ(script.logLine, "Using proxy: http://h:1 for http://a.example/ (the proxy "
                            "configuration script http://wpad.example/proxy.pac is left to the "
                            "system downloader)");
}

TEST(ProxyRoute, HostileSettingsGiveNoProxyAndNoFault) {
  const std::wstring huge(100000, L'*');
  const wchar_t* const lists[] = {L"=",   L";;;",   L"http=",          L"[",       L"[::1",  L"h:",
                                  L":80", L"h o:1", L"\u00e4\u00f6:1", L"http://", L"\x1b:1"};
  for (const wchar_t* list : lists) {
    EXPECT_EQ(proxyRouteFor(manual(list), "http://a.example/").proxy.find(' '), std::string::npos);
  }
  // A long pattern of wildcards against a long host ends, and matches.
  const std::string host(250, 'a');
  EXPECT_TRUE(proxyRouteFor(manual(L"h:1", huge.c_str()), "http://" + host + "/").proxy.empty());
  EXPECT_EQ(proxyRouteFor(manual(huge.c_str()), "http://a.example/").proxy, "");
}

} // namespace
