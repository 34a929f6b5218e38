#include "utils/net/ProxySettings.h"

#include <cctype>
#include <vector>

#include "utils/CurlHandles.h"
#include "utils/StringUtils.h"
#include "utils/TextConversion.h"

namespace {

// The parts of a URL that choose its proxy.
struct UrlParts {
  std::string scheme; // lower case
  std::string host;   // lower case; an IPv6 address in brackets
  std::string port;   // decimal; the scheme's default when the URL names none
};

// One part of a parsed URL; false when libcurl has none.
bool readPart(CURLU* url, CURLUPart part, unsigned flags, std::string& out) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) {
    return false;
  }
  const UniqueCurlText owned(text);
  out = toLowerCase(std::string(owned.get()));
  return true;
}

bool splitUrl(const std::string& address, UrlParts& parts) {
  const UniqueCurlUrl url(curl_url());
  return url && curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0) == CURLUE_OK &&
         readPart(url.get(), CURLUPART_SCHEME, 0, parts.scheme) &&
         readPart(url.get(), CURLUPART_HOST, 0, parts.host) &&
         readPart(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, parts.port);
}

// A setting's text as UTF-8, cut at kMaxProxySettingChars characters.
std::string settingText(const std::wstring& text) {
  return toUtf8Lenient(text.substr(0, kMaxProxySettingChars));
}

// The entries of a list, split at ';' and blanks; empty entries left out.
std::vector<std::string> entries(const std::string& list) {
  std::vector<std::string> found;
  std::string entry;
  for (const char c : list + ";") {
    if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!entry.empty()) {
        found.push_back(entry);
      }
      entry.clear();
    } else {
      entry += c;
    }
  }
  return found;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The proxy entry that serves `scheme`: its own ("https=host:port") first, else the first entry
// for every scheme (one without "="); empty when there is neither.
std::string entryForScheme(const std::vector<std::string>& list, const std::string& scheme) {
  std::string general;
  for (const std::string& entry : list) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      general = general.empty() ? entry : general;
    } else if (toLowerCase(entry.substr(0, equals)) == scheme) {
      return entry.substr(equals + 1);
    }
  }
  return general;
}

bool isDecimalPort(const std::string& port) {
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const long value = std::stol(port);
  return value > 0 && value <= 65535;
}

bool isHostName(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    return host.find_first_not_of("0123456789abcdefABCDEF:.", 1) == host.size() - 1;
  }
  return !host.empty() && host.size() <= 253 &&
         host.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_") ==
             std::string::npos;
}

// "http://host:port" of a proxy entry "host", "host:port" or "http://host:port/"; empty when
// the entry is of no such form.
std::string proxyUrl(std::string entry) {
  if (startsWith(toLowerCase(entry), "http://")) {
    entry.erase(0, 7);
  }
  if (!entry.empty() && entry.back() == '/') {
    entry.pop_back();
  }
  const std::size_t bracket = entry.rfind(']');
  const std::size_t colon = entry.rfind(':');
  const bool hasPort =
      colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  const std::string host = hasPort ? entry.substr(0, colon) : entry;
  const std::string port = hasPort ? entry.substr(colon + 1) : "80";
  if (!isHostName(host) || !isDecimalPort(port)) {
    return {};
  }
  return "http://" + host + ":" + port;
}

// Whether `text` matches `pattern`, where '*' stands for any characters (none included).
bool globMatch(const std::string& pattern, const std::string& text) {
  std::size_t p = 0, t = 0, star = std::string::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

// Whether one bypass entry names the URL's host: "<local>", or "[scheme://]host-pattern[:port]".
bool bypasses(std::string pattern, const UrlParts& url) {
  pattern = toLowerCase(pattern);
  if (pattern == "<local>") {
    return url.host.find_first_of(".:") == std::string::npos;
  }
  const std::size_t schemeEnd = pattern.find("://");
  if (schemeEnd != std::string::npos) {
    if (pattern.substr(0, schemeEnd) != url.scheme) {
      return false;
    }
    pattern.erase(0, schemeEnd + 3);
  }
  const std::size_t bracket = pattern.rfind(']');
  const std::size_t colon = pattern.rfind(':');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket) &&
      (bracket != std::string::npos || pattern.find(':') == colon)) {
    const std::string port = pattern.substr(colon + 1);
    if (port != "*" && port != url.port) {
      return false;
    }
    pattern.erase(colon);
  }
  // An IPv6 address written without brackets (it has two colons or more, so none was a port).
  if (pattern.find(':') != std::string::npos && pattern.front() != '[') {
    pattern.insert(0, 1, '[').push_back(']');
  }
  return globMatch(pattern, url.host);
}

// Whether `host` is four decimal numbers of 0 to 255 with dots between them (libcurl gives every
// IPv4 address of a URL in this form).
bool isDottedQuad(const std::string& host) {
  int parts = 0;
  int digits = 0;
  int value = 0;
  for (std::size_t i = 0; i <= host.size(); ++i) {
    const char c = i < host.size() ? host[i] : '.';
    if (c != '.') {
      value = value * 10 + (c - '0');
      if (c < '0' || c > '9' || ++digits > 3 || value > 255) {
        return false;
      }
    } else if (digits == 0 || ++parts > 4) {
      return false;
    } else {
      digits = value = 0;
    }
  }
  return parts == 4;
}

// Whether the URL's (lower case) host is this computer: "localhost", an IPv4 address in
// 127.0.0.0/8 or the IPv6 address ::1.
bool isLoopback(const std::string& host) {
  return host == "localhost" || host == "[::1]" || (startsWith(host, "127.") && isDottedQuad(host));
}

// Why the URL goes direct under the bypass list, or null when it does not. Loopback hosts go
// direct unless the list holds "<-loopback>", which is no host pattern but removes that rule.
const char* bypassReason(const std::string& bypassList, const UrlParts& url) {
  bool loopbackDirect = true;
  for (const std::string& pattern : entries(bypassList)) {
    if (toLowerCase(pattern) == "<-loopback>") {
      loopbackDirect = false;
    } else if (bypasses(pattern, url)) {
      return "its host is in the proxy bypass list";
    }
  }
  return loopbackDirect && isLoopback(url.host) ? "its host is a loopback address" : nullptr;
}

// The proxy of `url` under the static proxy list `list` (set in `route`), or why it goes direct.
std::string chooseProxy(const std::string& list, const std::string& bypassList,
                        const std::string& url, ProxyRoute& route) {
  UrlParts parts;
  if (!splitUrl(url, parts)) {
    return "its address cannot be read";
  }
  const std::vector<std::string> proxies = entries(list);
  const std::string entry = entryForScheme(proxies, parts.scheme);
  if (entry.empty()) {
    // With no entry for every scheme, this is the SOCKS proxy ("socks=host:port"), if any.
    const bool socks = !entryForScheme(proxies, "socks").empty();
    std::string why = socks ? "the proxy settings name only a SOCKS proxy for "
                            : "the proxy settings name none for ";
    return why.append(parts.scheme).append(socks ? ", which is not used" : "");
  }
  if (const char* why = bypassReason(bypassList, parts)) {
    return why;
  }
  route.proxy = proxyUrl(entry);
  return route.proxy.empty() ? "the proxy \"" + entry + "\" is not understood" : std::string();
}

// What automatic configuration the settings ask for, for the log; empty when none.
std::string automaticConfiguration(const ProxySettings& settings) {
  if (!settings.autoConfigUrl.empty()) {
    return "the proxy configuration script " + settingText(settings.autoConfigUrl);
  }
  return settings.autoDetect ? "automatic proxy detection" : std::string();
}

} // namespace

ProxyRoute proxyRouteFor(const ProxySettings& settings, const std::string& url) {
  ProxyRoute route;
  std::vector<std::string> notes;
  const std::string list = settingText(settings.proxy);
  if (!entries(list).empty()) {
    const std::string why = chooseProxy(list, settingText(settings.bypass), url, route);
    if (!why.empty()) {
      notes.push_back(why);
    }
  }
  const std::string automatic = automaticConfiguration(settings);
  if (!automatic.empty()) {
    notes.push_back(automatic + " is left to the system downloader");
  }
  route.logLine = route.proxy.empty() ? "Using no proxy for " + url
                                      : "Using proxy: " + route.proxy + " for " + url;
  if (!notes.empty()) {
    route.logLine += " (" + joinStrings(notes, "; ") + ")";
  }
  return route;
}
