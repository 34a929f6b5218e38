#include "events/EventDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "BuildInfo.h"
#include "config/InstallerSettings.h"
#include "config/Selectors.h"
#include "credentials/CredentialStore.h"
#include "log/Log.h"
#include "utils/Clock.h"
#include "utils/CurlOptions.h"
#include "utils/ProxySettings.h"
#include "utils/TextConversion.h"

namespace {

// The events server's answer is never read.
std::size_t discardResponse(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// A transfer's limit while the run goes on, and the part of it for the connection: one events
// server that cannot be reached costs each event 10 seconds, not 30.
constexpr std::int64_t kTransferLimitMs = 30000;
constexpr long kConnectLimitSeconds = 10;

// The steady clock in milliseconds.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The proxy of `proxy` ("http://host:port"), or none for any host whatever the environment's proxy
// variables say when it is empty.
void setProxy(CurlOptions& options, const std::string& proxy) {
  if (proxy.empty()) {
    options.set(CURLOPT_NOPROXY, "*");
  } else {
    options.set(CURLOPT_PROXY, proxy.c_str()).set(CURLOPT_NOPROXY, "");
  }
}

// Sets the transfer's options in their order; the first one the library refuses ends it.
// `progressData` goes to `progress`, libcurl's progress callback.
bool setTransferOptions(CURL* curl, const std::string& userAgent, const std::string& url,
                        const std::string& proxy, curl_xferinfo_callback progress,
                        void* progressData) {
  CurlOptions options(curl);
  options.set(CURLOPT_USERAGENT, userAgent.c_str()).set(CURLOPT_SSL_VERIFYPEER, 1L);
  setProxy(options, proxy);
  return options.set(CURLOPT_SSL_VERIFYHOST, 2L)
             .set(CURLOPT_SSL_CTX_FUNCTION, &CredentialStore::installCredentials)
             .set(CURLOPT_TIMEOUT_MS, static_cast<long>(kTransferLimitMs))
             .set(CURLOPT_CONNECTTIMEOUT, kConnectLimitSeconds)
             .set(CURLOPT_URL, url.c_str())
             .set(CURLOPT_WRITEFUNCTION, &discardResponse)
             .set(CURLOPT_NOPROGRESS, 0L)
             .set(CURLOPT_XFERINFOFUNCTION, progress)
             .set(CURLOPT_XFERINFODATA, progressData)
             .code() == CURLE_OK;
}

} // namespace

EventDispatcher& EventDispatcher::instance() {
  static EventDispatcher dispatcher;
  return dispatcher;
}

EventDispatcher::EventDispatcher() {
  // Initializes the TLS library before this object is complete, so that the library's own
  // clean-up at exit comes after this destructor has closed the transfer's connections. It is the
  // run's first initialization, and it reads no configuration file: neither the one OPENSSL_CONF
  // names nor the library's default, so nothing outside the program (a file any user may place)
  // changes its TLS. The library reads its configuration once or never, so libcurl's own request
  // to load it later does nothing.
  OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

EventDispatcher::~EventDispatcher() {
  for (const auto& thread : pendingThreads) {
    if (thread->joinable()) {
      thread->join();
    }
  }
  headers.reset();
  transfer.reset();
  if (globalInitDone) {
    curl_global_cleanup();
  }
}

bool EventDispatcher::initialize(std::int64_t startTime, Environment environment,
                                 UpdateChannel channel) {
  if (initializeCalled) {
    return initialized;
  }
  initializeCalled = true;
  {
    const std::lock_guard<std::mutex> lock(initMutex);
    initialized = configureTransfer(startTime, environment, channel);
  }
  std::vector<std::string> held = std::move(heldEvents);
  heldEvents.clear();
  for (std::string& body : held) {
    startSendThread(std::move(body));
  }
  return initialized;
}

bool EventDispatcher::configureTransfer(std::int64_t startTime, Environment environment,
                                        UpdateChannel channel) {
  if (!CredentialStore::instance().load()) {
    return false;
  }
  runStart = startTime / 10000;
  updateChannel = channel;
  endpointUrl = toUtf8(eventsEndpoint(environment));
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    return false;
  }
  globalInitDone.exchange(true);
  transfer.reset(curl_easy_init());
  if (!transfer) {
    return false;
  }
  headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (curl_easy_setopt(transfer.get(), CURLOPT_HTTPHEADER, headers.get()) != CURLE_OK) {
    return false;
  }
  const ProxyRoute route = proxyRouteFor(readUserProxySettings(), endpointUrl);
  QM_LOG(route.logLine);
  return setTransferOptions(transfer.get(), std::string("QuillmereInstaller/") + BuildInfo::label,
                            endpointUrl, route.proxy, &EventDispatcher::onSendProgress, this);
}

void EventDispatcher::setRunStart(std::int64_t startTime) { runStart = startTime / 10000; }

void EventDispatcher::setInstalled(bool value) { installed = value; }

std::int64_t EventDispatcher::currentTimeMs() { return systemTime100ns() / 10000; }

void EventDispatcher::markInstallationStart() { installationStart = currentTimeMs(); }

void EventDispatcher::markDownloadStart() { downloadStart = currentTimeMs(); }

std::string EventDispatcher::elapsedMsText(std::int64_t start) {
  std::int64_t elapsed = currentTimeMs() - start;
  if (elapsed > std::numeric_limits<std::int32_t>::max()) {
    elapsed = std::numeric_limits<std::int32_t>::max();
  } else if (elapsed < std::numeric_limits<std::int32_t>::min()) {
    elapsed = std::numeric_limits<std::int32_t>::min();
  }
  return std::to_string(elapsed);
}

void EventDispatcher::dispatch(std::string body) {
  try {
    if (initializeCalled) {
      startSendThread(std::move(body));
    } else {
      heldEvents.push_back(std::move(body));
    }
  } catch (...) {
    // Best effort: an event that cannot be kept (no memory) is lost.
  }
}

void EventDispatcher::startSendThread(std::string body) {
  try {
    auto thread = std::make_shared<std::thread>();
    pendingThreads.insert(thread);
    try {
      *thread = std::thread(&EventDispatcher::runSendThread, this, std::move(body));
    } catch (...) {
      pendingThreads.erase(thread);
    }
  } catch (...) {
    // No thread could be had (or recorded): the event is lost, as a failed send would be.
  }
}

void EventDispatcher::runSendThread(std::string body) {
  sendEvent(body);
  // Statically linked on Windows, OpenSSL cannot notice a thread's end, so the thread's error
  // queue and random generators would stay allocated: release them now, whatever the send gave.
  OPENSSL_thread_stop();
}

bool EventDispatcher::sendEvent(const std::string& body) {
  const std::lock_guard<std::mutex> lock(sendMutex);
  CURL* const curl = transfer.get();
  if (!curl) {
    return false;
  }
  const std::int64_t limitMs = transferLimitMs();
  if (limitMs <= 0) {
    ++droppedEvents;
    return false;
  }
  if (curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str()) != CURLE_OK ||
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limitMs)) != CURLE_OK) {
    return false;
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    // Ended by the deadline: by the progress callback, or by the limit taken from the deadline.
    if (sendDeadline != kNoDeadline &&
        (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_OPERATION_TIMEDOUT)) {
      ++droppedEvents;
    }
    return false;
  }
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    return false;
  }
  QM_LOG("Sent event:" + body);
  return true;
}

std::int64_t EventDispatcher::transferLimitMs() const {
  const std::int64_t deadline = sendDeadline;
  return deadline == kNoDeadline ? kTransferLimitMs
                                 : std::min(kTransferLimitMs, deadline - steadyMs());
}

bool EventDispatcher::pastDeadline() const {
  const std::int64_t deadline = sendDeadline;
  return deadline != kNoDeadline && steadyMs() >= deadline;
}

int EventDispatcher::onSendProgress(void* dispatcher, curl_off_t, curl_off_t, curl_off_t,
                                    curl_off_t) {
  return static_cast<const EventDispatcher*>(dispatcher)->pastDeadline() ? 1 : 0;
}

void EventDispatcher::waitForEvents() {
  QM_LOG("Waiting for events being sent.");
  sendDeadline = steadyMs() + kEndOfRunWaitMs;
  if (!initializeCalled && !heldEvents.empty()) {
    // Nobody set telemetry up (the run stopped before its monitoring step): the environment is
    // matched from installer.ini as the configuration step reads it; PRODUCTION when that fails.
    Environment environment = Environment::PRODUCTION;
    try {
      environment = matchEnvironment(readInstallerSettings(installerIniPath()).environment);
    } catch (...) {
    }
    initialize(runStart * 10000, environment, UpdateChannel::FINAL);
  }
  for (const auto& thread : pendingThreads) {
    if (thread->joinable()) {
      thread->join();
    }
  }
  pendingThreads.clear();
  if (const int dropped = droppedEvents; dropped > 0) {
    QM_LOG("Events dropped at the end of the run: " + std::to_string(dropped));
  }
}

std::vector<std::string> EventDispatcher::takeHeldEvents() {
  std::vector<std::string> held = std::move(heldEvents);
  heldEvents.clear();
  return held;
}
