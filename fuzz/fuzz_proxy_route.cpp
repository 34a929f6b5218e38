// The proxy choice on arbitrary settings and URLs (the user's proxy settings are outside input):
// three texts split at newlines (the proxy list, the bypass list, the URL). Whatever they hold,
// the route is direct or a plain "http://host:port" without blanks, and the log line names it.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "utils/TextConversion.h"
#include "utils/net/ProxySettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\n');
  const std::size_t second = first == std::string::npos ? first : input.find('\n', first + 1);
  ProxySettings settings;
  settings.proxy = toUtf16Lenient(input.substr(0, first));
  settings.bypass = first == std::string::npos
                        ? std::wstring()
                        : toUtf16Lenient(input.substr(first + 1, second - first - 1));
  const std::string url = second == std::string::npos ? std::string() : input.substr(second + 1);
  const ProxyRoute route = proxyRouteFor(settings, url);
  if (!route.proxy.empty()) {
    QM_FUZZ_CHECK(route.proxy.rfind("http://", 0) == 0, "a proxy is an HTTP proxy");
    QM_FUZZ_CHECK(route.proxy.find_first_of(" \t\r\n/@?#", 7) == std::string::npos,
                  "a proxy is a bare host and port");
    QM_FUZZ_CHECK(route.logLine.rfind("Using proxy: " + route.proxy + " for ", 0) == 0,
                  "the log names the proxy");
  } else {
    QM_FUZZ_CHECK(route.logLine.rfind("Using no proxy for ", 0) == 0, "the log says: no proxy");
  }
  return 0;
}
