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
      {"only a SOCKS proxy", manual(L"socks=s.example:1080"), "http://a.example/", "",
       "Using no proxy for http://a.example/ (the proxy settings name only a SOCKS proxy for "
       "http, which is not used)"},
      {"SOCKS beside another scheme's", manual(L"https=h2:2;SOCKS=s:1080"), "http://a.example/", "",
       "Using no proxy for http://a.example/ (the proxy settings name only a SOCKS proxy for "
       "http, which is not used)"},
      {"a scheme's own beside SOCKS", manual(L"socks=s:1080;https=h2:2"), "https://a.example/",
       "http://h2:2", "Using proxy: http://h2:2 for https://a.example/"},
      {"a SOCKS entry without a proxy", manual(L"socks="), "http://a.example/", "",
       "Using no proxy for http://a.example/ (the proxy settings name none for http)"},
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
      {L"<-loopback>;<local>", "http://127.0.0.1/", false},
      {L"*.example.com", "http://a.b.example.com/x", true},
      {L"*.example.com", "http://example.com/", false},
      {L"10.*", "http://10.1.2.3:8080/", true},
      {L"10.*", "http://110.1.2.3/", false},
      {L"EVENTS.Example", "https://events.example/", true},
      {L"127.0.0.1:18080", "http://127.0.0.1:18080/a", true},
      {L"<-loopback> 127.0.0.1:18080", "http://127.0.0.1:9999/a", false},
      {L"a.example:*", "http://a.example:1/", true},
      {L"https://a.example", "https://a.example/", true},
      {L"https://a.example", "http://a.example/", false},
      {L"[::1]", "http://[::1]:8080/", true},
      {L"::1", "http://[::1]:8080/", true},
      {L"fe80::1", "http://[fe80::1]/", true},
      {L"FE80::1", "http://[fe80::2]/", false},
      {L"[fe80::1]:8080", "http://[fe80::1]:8080/", true},
      {L"[fe80::1]:8080", "http://[fe80::1]/", false},
      {L"http://2001:db8::*", "http://[2001:db8::5]:8443/", true},
      {L"http://2001:db8::*", "https://[2001:db8::5]/", false},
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

TEST(ProxyRoute, LoopbackGoesDirectUnlessTheBypassListTakesTheRuleAway) {
  const wchar_t* const proxy = L"proxy.example:3128";
  const RouteCase cases[] = {
      {"localhost", manual(proxy), "https://LocalHost:18443/", "",
       "Using no proxy for https://LocalHost:18443/ (its host is a loopback address)"},
      {"127.0.0.1", manual(proxy, L"*.example"), "http://127.0.0.1:18080/x", "",
       "Using no proxy for http://127.0.0.1:18080/x (its host is a loopback address)"},
      {"anywhere in 127/8", manual(proxy), "http://127.255.3.4/", "",
       "Using no proxy for http://127.255.3.4/ (its host is a loopback address)"},
      {"127.0.0.1 as libcurl reads 2130706433", manual(proxy), "http://2130706433/", "",
       "Using no proxy for http://2130706433/ (its host is a loopback address)"},
      {"::1", manual(proxy), "http://[::1]:8080/", "",
       "Using no proxy for http://[::1]:8080/ (its host is a loopback address)"},
      {"a listed loopback host is named as listed", manual(proxy, L"localhost"),
       "http://localhost/", "",
       "Using no proxy for http://localhost/ (its host is in the proxy bypass list)"},
      {"<-loopback>: localhost", manual(proxy, L"<-loopback>"), "http://localhost/",
       "http://proxy.example:3128", "Using proxy: http://proxy.example:3128 for http://localhost/"},
      {"<-loopback>: 127.0.0.1", manual(proxy, L"*.example; <-Loopback>"), "http://127.0.0.1/",
       "http://proxy.example:3128", "Using proxy: http://proxy.example:3128 for http://127.0.0.1/"},
      {"<-loopback>: ::1", manual(proxy, L"<-LOOPBACK>"), "http://[::1]/",
       "http://proxy.example:3128", "Using proxy: http://proxy.example:3128 for http://[::1]/"},
      {"<-loopback> beside an entry for the host", manual(proxy, L"<-loopback>;127.0.0.1"),
       "http://127.0.0.1/", "",
       "Using no proxy for http://127.0.0.1/ (its host is in the proxy bypass list)"},
      {"<-loopback> is no pattern", manual(proxy, L"<-loopback>"), "http://a.example/",
       "http://proxy.example:3128", "Using proxy: http://proxy.example:3128 for http://a.example/"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyRoute route = proxyRouteFor(c.settings, c.url);
    EXPECT_EQ(route.proxy, c.proxy);
    EXPECT_EQ(route.logLine, c.logLine);
  }
  // Hosts that only look like loopback go through the proxy.
  const char* const others[] = {"http://128.0.0.1/", "http://127.0.0.1.example/",
                                "http://localhost.example/", "http://my-localhost/",
                                "http://[::2]/"};
  for (const char* url : others) {
    EXPECT_EQ(proxyRouteFor(manual(proxy), url).proxy, "http://proxy.example:3128") << url;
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
  // Bypass entries that are no whole pattern match nothing they do not name.
  const wchar_t* const bypassLists[] = {L"::", L"[", L"]:", L"http://", L"<-loopback", L"::1:"};
  for (const wchar_t* bypass : bypassLists) {
    EXPECT_EQ(proxyRouteFor(manual(L"h:1", bypass), "http://a.example/").proxy, "http://h:1");
  }
  // A long pattern of wildcards against a long host ends, and matches.
  const std::string host(250, 'a');
  EXPECT_TRUE(proxyRouteFor(manual(L"h:1", huge.c_str()), "http://" + host + "/").proxy.empty());
  EXPECT_EQ(proxyRouteFor(manual(huge.c_str()), "http://a.example/").proxy, "");
}

} // namespace
