// The installer's two uses of the TLS library's cryptography, timed, for comparing builds of the
// library (its assembly against plain C: bench/asm_cost.py):
//
//   crypto_bench signature FILE            checks FILE's signature as the installer checks the
//                                          client setup (held, mapped, verified against the
//                                          pinned CA)
//   crypto_bench handshakes URL COUNT      COUNT POST requests to URL, each over a new connection
//                                          with a full mutual-TLS handshake, with telemetry's
//                                          credentials
//
// `signature` prints "seconds=S verdict=V" (V: "ok" or the reason) and exits 0 when the file
// passes. `handshakes` prints "handshake_ms=M1,M2,..." (each from the TCP connection to the end
// of the TLS handshake, as libcurl measures them) and exits 0 when every request was answered
// with 200; with COUNT 0 it only starts the libraries and loads the credentials (the runner
// subtracts that run's CPU time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include "credentials/CredentialStore.h"
#include "signature/SetupSignature.h"
#include "utils/HeldFile.h"
#include "utils/TextConversion.h"

namespace {

int checkSignature(const std::string& path) {
  const auto start = std::chrono::steady_clock::now();
  HeldFile setup;
  std::string verdict;
  if (!setup.open(toUtf16(path)) || !setup.mapView()) {
    verdict = "the file cannot be read";
  } else {
    verdict = verifySetupProgram(setup.view(), setup.size());
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("seconds=%.4f verdict=%s\n", took.count(), verdict.empty() ? "ok" : verdict.c_str());
  return verdict.empty() ? 0 : 1;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// One request over a new connection; the handshake's milliseconds, or a negative value when the
// request failed or was not answered with 200.
double handshake(const std::string& url) {
  CURL* const curl = curl_easy_init();
  if (!curl) {
    return -1;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 0L);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &CredentialStore::installCredentials);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{\"type\":\"crypto_bench\"}");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
  long status = 0;
  curl_off_t connected = 0;
  curl_off_t established = 0;
  const bool answered =
      curl_easy_perform(curl) == CURLE_OK &&
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200 &&
      curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected) == CURLE_OK &&
      curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &established) == CURLE_OK;
  curl_easy_cleanup(curl);
  return answered ? static_cast<double>(established - connected) / 1000.0 : -1;
}

int timeHandshakes(const std::string& url, int count) {
  // As the installer does: no configuration file, credentials loaded once.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK || !CredentialStore::instance().load()) {
    std::fputs("no TLS library or no credentials\n", stderr);
    return 1;
  }
  std::string times;
  int failed = 0;
  for (int i = 0; i < count; ++i) {
    const double ms = handshake(url);
    failed += ms < 0 ? 1 : 0;
    times += (times.empty() ? "" : ",") + std::to_string(ms);
  }
  std::printf("handshake_ms=%s\n", times.c_str());
  curl_global_cleanup();
  return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "signature" && argc == 3) {
    return checkSignature(argv[2]);
  }
  if (mode == "handshakes" && argc == 4) {
    return timeHandshakes(argv[2], std::atoi(argv[3]));
  }
  std::fputs("usage: crypto_bench signature FILE | handshakes URL COUNT\n", stderr);
  return 2;
}
