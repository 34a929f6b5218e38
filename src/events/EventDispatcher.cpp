#include "events/EventDispatcher.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include <openssl/crypto.h>
#include <openssl/ssl.h>

#include "config/InstallerSettings.h"
#include "config/Selectors.h"
#include "credentials/CredentialStore.h"
#include "events/EventTransfer.h"
#include "log/Log.h"
#include "utils/Clock.h"
#include "utils/TextConversion.h"
#include "utils/net/NetworkLibraries.h"
#include "utils/net/TransferSetup.h"

namespace {

// A transfer's limit while the run goes on, and the part of it for the connection: one events
// server that cannot be reached costs each event 10 seconds, not 30.
constexpr std::int64_t kTransferLimitMs = 30000;
constexpr long kConnectLimitSeconds = 10;

// Why an event was dropped at the end of the run.
const char* const kDroppedReason = "the end of the run's wait was over";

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
  lateStop = true;
  if (lateThread.joinable()) {
    lateThread.join();
  }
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
  // The journal is kept even when no event can be sent now: the next run may send them.
  journalEnvironment = environment;
  std::string why;
  journal.open(eventJournalFolder(why), systemTime100ns());
  if (!journal.isOpen()) {
    QM_LOG("No events journal: " + why);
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
  headers.reset(curl_slist_append(nullptr, "Content-Type: application/json"));
  const ProxyRoute route = userProxyRoute(endpointUrl);
  QM_LOG(route.logLine);
  proxyUrl = route.proxy;
  return headers && setUpEventTransfer(transfer, endpointUrl, proxyUrl, headers.get(),
                                       &EventDispatcher::onSendProgress, this,
                                       static_cast<long>(kTransferLimitMs), kConnectLimitSeconds);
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
    QueuedEvent event{std::move(body), {}};
    event.entry = journal.write(journalEnvironment, event.body, systemTime100ns());
    const std::lock_guard<std::mutex> lock(queueMutex);
    queue.push_back(std::move(event));
  } catch (...) {
    return; // no memory: the event is lost
  }
  if (startThread()) {
    ++queuedEvents;
    return;
  }
  // No thread takes the event now; it stays in the journal, as a failed send's would. It is the
  // newest in the queue: every thread started takes one event from the front, and there are
  // fewer of them.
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
  QueuedEvent event;
  {
    const std::lock_guard<std::mutex> queueLock(queueMutex);
    if (queue.empty()) {
      return false;
    }
    event = std::move(queue.front());
    queue.pop_front();
  }
  sendingEvent = takenEvents++;
  return sendEvent(event);
}

bool EventDispatcher::sendEvent(const QueuedEvent& event) {
  const std::string& body = event.body;
  CURL* const curl = transfer.get();
  if (!curl) {
    return notSent("no transfer could be set up", body);
  }
  const std::int64_t limitMs = transferLimitMs();
  if (limitMs <= 0) {
    ++droppedEvents;
    return notSent(kDroppedReason, body);
  }
  const EventPost post = postEvent(curl, body, static_cast<long>(limitMs), nullptr);
  // Ended by the deadline: by the progress callback, or by the limit taken from the deadline.
  if (sendDeadline != kNoDeadline &&
      (post.code == CURLE_ABORTED_BY_CALLBACK || post.code == CURLE_OPERATION_TIMEDOUT)) {
    ++droppedEvents;
    return notSent(kDroppedReason, body);
  }
  if (post.outcome != EventPost::Outcome::Failed) {
    journal.remove(event.entry, post.outcome == EventPost::Outcome::Taken);
  }
  if (post.outcome != EventPost::Outcome::Taken) {
    return notSent(post.reason, body);
  }
  // Another 2xx status: the server took the event, it just does not count as sent.
  if (post.status != 200) {
    return false;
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

bool EventDispatcher::pastEndOfRun() const {
  const std::int64_t deadline = sendDeadline;
  return deadline != kNoDeadline && steadyMs() >= deadline;
}

int EventDispatcher::onLateProgress(void* dispatcher, curl_off_t, curl_off_t, curl_off_t,
                                    curl_off_t) {
  return static_cast<const EventDispatcher*>(dispatcher)->pastEndOfRun() ? 1 : 0;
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
  endLateEvents();
}

std::vector<std::string> EventDispatcher::takeHeldEvents() {
  std::vector<std::string> held = std::move(heldEvents);
  heldEvents.clear();
  return held;
}
