#include "utils/net/NetworkLibraries.h"

#include <mutex>

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace {

// The libraries' state for the whole process: made by the first start-up, destroyed at exit.
class NetworkLibraries {
public:
  NetworkLibraries() {
    OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_ADD_ALL_CIPHERS |
                         OPENSSL_INIT_ADD_ALL_DIGESTS,
                     nullptr);
  }
  ~NetworkLibraries() {
    if (curlStarted) {
      curl_global_cleanup();
    }
  }
  NetworkLibraries(const NetworkLibraries&) = delete;
  NetworkLibraries& operator=(const NetworkLibraries&) = delete;

  bool startCurl() {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!curlStarted) {
      curlStarted = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    }
    return curlStarted;
  }

private:
  std::mutex mutex;
  bool curlStarted = false;
};

NetworkLibraries& libraries() {
  static NetworkLibraries state;
  return state;
}

} // namespace

void startTlsLibrary() { libraries(); }

bool startTransferLibrary() { return libraries().startCurl(); }
