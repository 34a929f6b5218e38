// The transfer that carries events to the events endpoint: its set-up (mutually authenticated
// HTTPS, the user's proxy) and the post of one event with what the server made of it. The
// dispatcher has two: one for the run's own events and one for those an earlier run left.
#pragma once

#include <string>

#include <curl/curl.h>

#include "utils/CurlHandles.h"

// Sets up on `transfer` (made here) a POST of JSON to the UTF-8 `url` through the proxy `proxy`
// (ProxyRoute::proxy; empty: directly), with
// `headers` (which the caller keeps alive for the transfer's life), the installer's User-Agent,
// the credentials' TLS context hook (CredentialStore::installCredentials), the progress callback
// `progress` with `progressData`, a limit of `limitMs` milliseconds per transfer and of
// `connectSeconds` for its connection; the answer's body is discarded. False when libcurl cannot
// make the transfer or refuses an option: the transfer is then of no use.
bool setUpEventTransfer(UniqueCurl& transfer, const std::string& url, const std::string& proxy,
                        curl_slist* headers, curl_xferinfo_callback progress, void* progressData,
                        long limitMs, long connectSeconds);

// How the events server took one event.
struct EventPost {
  enum class Outcome {
    Taken,   // a 2xx answer: the server has the event
    Refused, // a 4xx answer but 407, 408 and 429: the server will never take the event
    Failed,  // anything else (no connection, a cut, a 5xx, a 407, 408 or 429): it may later
  };
  Outcome outcome = Outcome::Failed;
  long status = 0;          // the server's HTTP status; 0 when none came
  CURLcode code = CURLE_OK; // libcurl's result
  std::string reason;       // for Refused and Failed: "HTTP status 503", "libcurl error 7",
                            // "the proxy answered 407, the proxy asks to sign in with: Basic"
};

// Posts the event `body` (its wire text, which must outlive nothing: libcurl reads it during the
// call) on `transfer` (setUpEventTransfer) within `limitMs` milliseconds, with the request
// headers `headers` where not null (else the set-up's).
EventPost postEvent(CURL* transfer, const std::string& body, long limitMs, curl_slist* headers);
