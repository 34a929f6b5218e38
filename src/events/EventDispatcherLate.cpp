// The late events: what earlier runs left in the events journal, sent beside the run's own on a
// transfer and a thread of their own, so that they never hold up the run's events nor, beyond its
// usual wait, its end.
#include "events/EventDispatcher.h"

#include <openssl/crypto.h>

#include "events/EventTransfer.h"
#include "log/Log.h"
#include "utils/Clock.h"
#include "utils/TextConversion.h"

void EventDispatcher::sendLateEvents() {
  if (!initialized || lateThread.joinable() || lateStop || journal.earlierEntries().empty()) {
    return;
  }
  // The same endpoint and proxy as the run's own events; the request headers are each event's.
  if (!setUpEventTransfer(lateTransfer, endpointUrl, proxyUrl, nullptr,
                          &EventDispatcher::onLateProgress, this,
                          static_cast<long>(kLateTransferLimitMs), kLateConnectLimitSeconds)) {
    return;
  }
  try {
    lateThread = std::thread(&EventDispatcher::runLateThread, this);
  } catch (...) {
    // No thread: the entries wait for the next run.
  }
}

void EventDispatcher::runLateThread() {
  for (const std::wstring& entry : journal.earlierEntries()) {
    // Past the end of the run's deadline no transfer starts: the rest waits for the next run.
    if (lateStop || pastEndOfRun() || !sendLateEvent(entry)) {
      break;
    }
  }
  // As on the send threads: the thread's TLS library state is released at its end.
  OPENSSL_thread_stop();
}

bool EventDispatcher::sendLateEvent(const std::wstring& entry) {
  EventJournal::LateEvent event;
  if (journal.readEarlier(entry, journalEnvironment, event, systemTime100ns()) !=
      EventJournal::Read::Event) {
    return true;
  }
  const std::string age = "X-Event-Age: " + std::to_string(event.ageSeconds);
  UniqueCurlList headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  if (!headers || !curl_slist_append(headers.get(), age.c_str())) {
    return false;
  }
  const EventPost post = postEvent(lateTransfer.get(), event.body,
                                   static_cast<long>(kLateTransferLimitMs), headers.get());
  // The entry is named, not its body: the run that wrote it logged the body when it could not
  // send it.
  const std::string name = toUtf8Lenient(entry);
  if (post.outcome == EventPost::Outcome::Failed) {
    // The server or the way there is unwell: this entry and the rest wait for the next run.
    QM_LOG("Late event not sent (" + post.reason + "): " + name);
    return false;
  }
  const bool taken = post.outcome == EventPost::Outcome::Taken;
  journal.remove(entry, taken);
  QM_LOG(taken ? "Sent late event (" + age + "): " + name
               : "Late event dropped (" + post.reason + "): " + name);
  return true;
}

void EventDispatcher::endLateEvents() {
  // The late events go on within the end's wait, as the run's own did: sent on a healthy server
  // in milliseconds, they would otherwise wait a whole run for the next one. The deadline ends
  // the transfer under way (onLateProgress) and starts no other.
  if (lateThread.joinable()) {
    lateThread.join();
  }
  lateStop = true; // none starts after the end
  const EventJournal::Counts counts = journal.counts();
  if (counts.earlierSent + counts.earlierDropped + counts.earlierKept > 0) {
    QM_LOG("Late events: " + std::to_string(counts.earlierSent) + " sent, " +
           std::to_string(counts.earlierDropped) + " dropped, " +
           std::to_string(counts.earlierKept) + " kept");
  }
  if (counts.ownKept > 0) {
    QM_LOG("Events kept for the next run: " + std::to_string(counts.ownKept));
  }
  journal.close();
}
