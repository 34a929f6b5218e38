// The proxy of the user's system settings, and the way one URL's transfer takes under them.
#pragma once

#include <string>

// The user's proxy settings as the system keeps them (Windows: the per-user Internet settings, as
// WinHTTP reads them). Texts as the system gives them, at most kMaxProxySettingChars characters
// each (longer ones are cut).
struct ProxySettings {
  bool autoDetect = false;    // automatic detection of a proxy (WPAD) is on
  std::wstring autoConfigUrl; // the address of a proxy configuration script; empty: none
  // The static proxy: "host:port" for every scheme, or per scheme "http=host:port;https=
  // host:port"; ";" or blanks between entries; empty: none.
  std::wstring proxy;
  // The hosts reached directly: ";" or blanks between entries; "*" matches any characters,
  // "<local>" every host name without a dot; an entry may name a scheme ("http://") and a port;
  // an IPv6 address is written with or without brackets (with them when it names a port).
  // "<-loopback>" is no host: it takes away the rule that loopback hosts are reached directly.
  std::wstring bypass;
};

// The most characters of one text of ProxySettings that is kept.
constexpr std::size_t kMaxProxySettingChars = 4096;

// Reads the current user's proxy settings (platform part: WinHTTP's
// WinHttpGetIEProxyConfigForCurrentUser on Windows, the registry stand-in's Internet settings on
// POSIX). Settings that cannot be read are no proxy: every member empty. Never throws.
ProxySettings readUserProxySettings();

// The way the transfers of one URL go.
struct ProxyRoute {
  // The proxy for libcurl's CURLOPT_PROXY ("http://host:port"); empty: a direct connection.
  std::string proxy;
  // What the log says of it: "Using proxy: <proxy> for <url>" or "Using no proxy for <url>",
  // with the reason in parentheses where one is worth saying (the host is bypassed or loopback,
  // automatic configuration is left to the system downloader, a setting is not understood or
  // names only a SOCKS proxy).
  std::string logLine;
};

// The route of the UTF-8 `url` under `settings`: the static proxy that serves its scheme, unless
// its host is in the bypass list or is loopback ("localhost", 127.0.0.0/8, [::1]; as Windows, a
// bypass entry "<-loopback>" takes that rule away). Automatic configuration (detection or a
// script) is not followed here: it is left to the system downloader, and without a static proxy
// the route is direct. A proxy without a port is taken on port 80, as Windows takes it. A proxy
// entry that is not a plain host or "http://host" (another scheme, bad characters, a bad port)
// is not used, nor is a SOCKS proxy ("socks=host:port"): a scheme that only it serves goes
// direct. Never throws but for memory.
ProxyRoute proxyRouteFor(const ProxySettings& settings, const std::string& url);
