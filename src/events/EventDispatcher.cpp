#include "events/EventDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "config/BuildInfo.h"
#include "config/InstallerSettings.h"
#include "config/Selectors.h"
#include "credentials/CredentialStore.h"
#include "log/Log.h"
#include "utils/Clock.h"
#include "utils/TextConversion.h"
#include "utils/net/CurlOptions.h"
#include "utils/net/DownloadCallbacks.h"
#include "utils/net/NetworkLibraries.h"
#include "utils/net/TransferSetup.h"

namespace {

// The events server's answer is never read.
std::size_t discardResponse(char*, std::size_t size, std::size_t count, void*) {
  return size * count;
}

// A transfer's limit while the run goes on, and the part of it for the connection: one events
// server that cannot be reached costs each event 10 seconds, not 30.
constexpr std::int64_t kTransferLimitMs = 30000;
constexpr long kConnectLimitSeconds = 10;

// Why an event was dropped at the end of the run.
const char* const kDroppedReason = "the end of the run's wait was over";

// "<what><status>", with the schemes of a proxy's 407 ("HTTP status 407, the proxy asks to sign
// in with: Basic").
std::string refusalReason(const char* what, long status, const DownloadMetrics& answer) {
  std::string reason = what + std::to_string(status);
  if (status == 407) {
    reason += ", the proxy asks to sign in";
    reason += answer.proxySignIn.empty() ? std::string() : " with: " + answer.proxySignIn;
  }
  return reason;
}

// Why a transfer that libcurl ended with `code` failed: the proxy's refusal of the tunnel, or the
// code.
std::string failedTransferReason(CURL* curl, CURLcode code, const DownloadMetrics& answer) {
  long connectStatus = 0;
  if (curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectStatus) == CURLE_OK &&
      connectStatus >= 300) {
    return refusalReason("the proxy answered ", connectStatus, answer);
  }
  return "libcurl error " + std::to_string(static_cast<int>(code));
}

// The steady clock in milliseconds.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

EventDispatcher& EventDispatcher::instance() {
  static EventDispatcher dispatcher;
  return dispatcher;
}

EventDispatcher::EventDispatcher() {
  // Starts the TLS library before this object is complete, so that the libraries' clean-up at
  // exit (OpenSSL's and libcurl's) comes after this destructor has closed the transfer's
  // connections. It is the run's first start-up, and it reads no configuration file.
  startTlsLibrary();
}

EventDispatcher::~EventDispatcher() {
  for (const auto& thread : pendingThreads) {
    if (thread->joinable()) {
      thread->join();
    }
  }
  headers.reset();
  transfer.reset();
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
  if (!startTransferLibrary()) {
    return false;
  }
  transfer.reset(curl_easy_init());
  if (!transfer) {
    return false;
  }
  headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
  const ProxyRoute route = userProxyRoute(endpointUrl);
  QM_LOG(route.logLine);
  const std::string userAgent = std::string("QuillmereInstaller/") + BuildInfo::label;
  TransferSetup setup;
  setup.url = endpointUrl.c_str();
  setup.proxy = route.proxy.c_str();
  setup.headers = headers.get();
  setup.userAgent = userAgent.c_str();
  setup.write = &discardResponse;
  setup.progress = &EventDispatcher::onSendProgress;
  setup.progressData = this;
  setup.totalLimitMs = static_cast<long>(kTransferLimitMs);
  setup.connectLimitSeconds = kConnectLimitSeconds;
  setup.tlsContext = &CredentialStore::installCredentials;
  CurlOptions options(transfer.get());
  setUpTransfer(options, setup);
  return options.code() == CURLE_OK;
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
    const std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(std::move(body));
  } catch (...) {
    return; // no memory: the event is lost
  }
  if (startThread()) {
    ++queuedEvents;
    return;
  }
  // No thread takes the event, so it is lost, as a failed send would be. It is the newest in the
  // queue: every thread started takes one event from the front, and there are fewer of them.
  const std::lock_guard<std::mutex> lock(queueMutex);
  queue.pop_back();
}

bool EventDispatcher::startThread() {
  try {
    auto thread = std::make_shared<std::thread>();
    pendingThreads.insert(thread);
    try {
      *thread = std::thread(&EventDispatcher::runSendThread, this);
      return true;
    } catch (...) {
      pendingThreads.erase(thread);
    }
  } catch (...) {
    // No thread could be had or recorded.
  }
  return false;
}

void EventDispatcher::runSendThread() {
  sendNextEvent();
  // Statically linked on Windows, OpenSSL cannot notice a thread's end, so the thread's error
  // queue and random generators would stay allocated: release them now, whatever the send gave.
  OPENSSL_thread_stop();
}

bool EventDispatcher::sendNextEvent() {
  const std::lock_guard<std::mutex> lock(sendMutex);
  std::string body;
  {
    const std::lock_guard<std::mutex> queueLock(queueMutex);
    if (queue.empty()) {
      return false;
    }
    body = std::move(queue.front());
    queue.pop_front();
  }
  sendingEvent = takenEvents++;
  return sendEvent(body);
}

bool EventDispatcher::sendEvent(const std::string& body) {
  CURL* const curl = transfer.get();
  if (!curl) {
    return notSent("no transfer could be set up", body);
  }
  const std::int64_t limitMs = transferLimitMs();
  if (limitMs <= 0) {
    ++droppedEvents;
    return notSent(kDroppedReason, body);
  }
  DownloadMetrics answer;
  CurlOptions options(curl);
  options.set(CURLOPT_POSTFIELDS, body.c_str())
      .set(CURLOPT_TIMEOUT_MS, static_cast<long>(limitMs))
      .set(CURLOPT_HEADERFUNCTION, &onHeaderLine)
      .set(CURLOPT_HEADERDATA, &answer);
  if (options.code() != CURLE_OK) {
    return notSent("libcurl error " + std::to_string(options.code()), body);
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    // Ended by the deadline: by the progress callback, or by the limit taken from the deadline.
    if (sendDeadline != kNoDeadline &&
        (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_OPERATION_TIMEDOUT)) {
      ++droppedEvents;
      return notSent(kDroppedReason, body);
    }
    return notSent(failedTransferReason(curl, code, answer), body);
  }
  long status = 0;
  if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
    // Another 2xx status: the server took the event, it just does not count as sent.
    return status / 100 == 2 ? false : notSent(refusalReason("HTTP status ", status, answer), body);
  }
  QM_LOG("Sent event:" + body);
  return true;
}

bool EventDispatcher::notSent(const std::string& reason, const std::string& body) {
  QM_LOG("Event not sent (" + reason + "):" + body);
  return false;
}

std::int64_t EventDispatcher::deadlineOf(std::uint64_t index) const {
  const std::int64_t deadline = sendDeadline;
  if (deadline == kNoDeadline || index >= lastEvent) {
    return deadline;
  }
  return deadline - kLastEventShareMs;
}

std::int64_t EventDispatcher::transferLimitMs() const {
  const std::int64_t deadline = deadlineOf(sendingEvent);
  return deadline == kNoDeadline ? kTransferLimitMs
                                 : std::min(kTransferLimitMs, deadline - steadyMs());
}

bool EventDispatcher::pastDeadline() const {
  const std::int64_t deadline = deadlineOf(sendingEvent);
  return deadline != kNoDeadline && steadyMs() >= deadline;
}

int EventDispatcher::onSendProgress(void* dispatcher, curl_off_t, curl_off_t, curl_off_t,
                                    curl_off_t) {
  return static_cast<const EventDispatcher*>(dispatcher)->pastDeadline() ? 1 : 0;
}

void EventDispatcher::waitForEvents() {
  QM_LOG("Waiting for events being sent.");
  // The last event dispatched is the run's closing one; events still held are queued below.
  const std::uint64_t events = queuedEvents + (initializeCalled ? 0 : heldEvents.size());
  if (events > 0) {
    lastEvent = events - 1;
  }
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
