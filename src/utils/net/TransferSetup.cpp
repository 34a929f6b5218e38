#include "utils/net/TransferSetup.h"

namespace {

// The transfer's proxy: the given one (and no exception by the environment's no_proxy), or none
// for any host, whatever the environment's proxy variables say.
void setProxy(CurlOptions& options, const char* proxy) {
  if (*proxy == '\0') {
    options.set(CURLOPT_NOPROXY, "*");
  } else {
    options.set(CURLOPT_PROXY, proxy).set(CURLOPT_NOPROXY, "");
  }
}

void setTimeLimits(CurlOptions& options, const TransferSetup& setup) {
  // A transfer that ends (by a time limit, or aborted by its progress callback) while a name is
  // still being looked up returns at once and leaves the lookup's thread behind, instead of
  // waiting for the system's resolver, which no limit ends (25 s and more for a slow name
  // server): the end of the run's bound, and a closed window, hold whatever the lookup does.
  options.set(CURLOPT_QUICK_EXIT, 1L);
  if (setup.totalLimitMs > 0) {
    options.set(CURLOPT_TIMEOUT_MS, setup.totalLimitMs);
  }
  if (setup.connectLimitSeconds > 0) {
    options.set(CURLOPT_CONNECTTIMEOUT, setup.connectLimitSeconds);
  }
  if (setup.lowSpeedTime > 0) {
    options.set(CURLOPT_LOW_SPEED_TIME, setup.lowSpeedTime)
        .set(CURLOPT_LOW_SPEED_LIMIT, setup.lowSpeedLimit);
  }
}

} // namespace

ProxyRoute userProxyRoute(const std::string& url) {
  return proxyRouteFor(readUserProxySettings(), url);
}

void setUpTransfer(CurlOptions& options, const TransferSetup& setup) {
  options.set(CURLOPT_URL, setup.url);
  if (setup.write) {
    options.set(CURLOPT_WRITEFUNCTION, setup.write).set(CURLOPT_WRITEDATA, setup.writeData);
  }
  if (setup.progress) {
    options.set(CURLOPT_NOPROGRESS, 0L)
        .set(CURLOPT_XFERINFOFUNCTION, setup.progress)
        .set(CURLOPT_XFERINFODATA, setup.progressData);
  }
  if (setup.headers) {
    options.set(CURLOPT_HTTPHEADER, setup.headers);
  }
  if (setup.userAgent) {
    options.set(CURLOPT_USERAGENT, setup.userAgent);
  }
  setProxy(options, setup.proxy);
  options.set(CURLOPT_SSL_VERIFYPEER, 1L).set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (setup.tlsContext) {
    options.set(CURLOPT_SSL_CTX_FUNCTION, setup.tlsContext);
  }
  setTimeLimits(options, setup);
}
