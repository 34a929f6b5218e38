// The one set-up of a libcurl transfer that the installer's downloads and its telemetry share:
// the route through the user's proxy, the options every transfer takes, its time limits and its
// TLS. Each caller adds only what is its own afterwards, on the same CurlOptions (the downloads:
// the response-header callback and the receive buffers; telemetry: each event's body).
#pragma once

#include <string>

#include <curl/curl.h>

#include "utils/net/CurlOptions.h"
#include "utils/net/ProxySettings.h"

// The way the transfers of the UTF-8 `url` go under the current user's proxy settings, read anew
// on every call (proxyRouteFor(readUserProxySettings(), url)); the caller logs its logLine.
ProxyRoute userProxyRoute(const std::string& url);

// What one transfer is set up with. libcurl copies the texts; `headers` and the callbacks' data
// belong to the caller and must outlive the transfer.
struct TransferSetup {
  const char* url = ""; // UTF-8
  // ProxyRoute::proxy ("http://host:port"); empty: every host directly, whatever the
  // environment's proxy variables say.
  const char* proxy = "";
  curl_slist* headers = nullptr; // request headers added to libcurl's own; none when null
  // The User-Agent header; null: none at all. The downloads send none: the system downloader's
  // requests are told apart from libcurl's by theirs.
  const char* userAgent = nullptr;
  curl_write_callback write = nullptr; // the response body; null: libcurl's default
  void* writeData = nullptr;
  curl_xferinfo_callback progress = nullptr; // progress and abort; null: none
  void* progressData = nullptr;
  // Time limits; 0: none (libcurl's defaults).
  long totalLimitMs = 0;        // the whole transfer
  long connectLimitSeconds = 0; // the connection
  // Bytes per second below which, for lowSpeedTime seconds, the transfer is abandoned.
  long lowSpeedLimit = 0;
  long lowSpeedTime = 0; // seconds
  // TLS: the server's certificate and name are always verified. `tlsContext` is called with each
  // new TLS context (telemetry: CredentialStore::installCredentials, which adds the client
  // certificate, its key and the one CA trusted for the events server); null: libcurl's own CA
  // store and no client certificate.
  curl_ssl_ctx_callback tlsContext = nullptr;
};

// Sets `setup` on the transfer of `options`, in this order: URL, body sink, progress, headers,
// user agent, proxy, TLS, time limits; an option that the setup leaves empty or 0 is not set. A
// transfer that ends while a name lookup is still under way never waits for it.
// The first option libcurl refuses ends it: options.code() then holds that refusal.
void setUpTransfer(CurlOptions& options, const TransferSetup& setup);
