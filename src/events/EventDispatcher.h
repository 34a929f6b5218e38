// Telemetry: the process-wide dispatcher that posts every event over mutually authenticated HTTPS
// to the events endpoint of the environment, each on a short-lived thread of its own, and waits
// for them at the end of the run. Each event is written to the events journal (EventJournal.h)
// before it is sent and removed once the server has it; what earlier runs left there is sent late,
// beside the run's own events. Best effort: no failure of it reaches its callers.
//
// Defined in three files: EventDispatcher.cpp, the transport (the set-up, the dispatch, the send
// threads, the end-of-run wait), EventDispatcherLate.cpp, the late events of earlier runs, and
// EventDispatcherEvents.cpp, the events themselves, each built on the calling thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "config/Environment.h"
#include "config/UpdateChannel.h"
#include "events/EventJournal.h"
#include "utils/CurlHandles.h"
#include "utils/net/DownloadTypes.h"

class EventDispatcher {
public:
  // The one dispatcher of the program: made on first use (concurrent first callers wait for one
  // construction), destroyed at process exit.
  static EventDispatcher& instance();

  // A dispatcher of its own (tests); the program uses instance().
  EventDispatcher();
  // Joins any send thread still running and frees the transfer (libcurl's global state is
  // released at exit: utils/net/NetworkLibraries.h).
  virtual ~EventDispatcher();
  EventDispatcher(const EventDispatcher&) = delete;
  EventDispatcher& operator=(const EventDispatcher&) = delete;

  // Sets up the transfer once: loads the client credentials, starts libcurl
  // (startTransferLibrary) and sets up, through the installer's one transfer set-up
  // (utils/net/TransferSetup.h), a POST of JSON to eventsEndpoint(environment) with the
  // credentials' TLS context hook, through
  // the proxy of the user's settings for that endpoint (logged; the client certificate goes to
  // the events server through the tunnel, never to the proxy), with a limit of 30 seconds per
  // transfer, of which 10 for the connection. `startTime` is the run's start in 100-nanosecond
  // units since 1970 (InstallerApp::startTime); `channel` is what every later event reports. True
  // when the transfer is fully configured; false otherwise, and every send then fails quietly.
  // Then opens the events journal (eventJournalFolder), whatever the set-up gave, so that events
  // this run cannot send are kept for the next, and journals and sends the events dispatched so
  // far. Later calls change nothing and return the first result.
  bool initialize(std::int64_t startTime, Environment environment, UpdateChannel channel);

  // Starts sending, on a thread and a transfer of its own, the events that earlier runs of this
  // environment left in the journal, oldest first, each with its age in seconds in the header
  // "X-Event-Age"; entries of other environments stay for runs of theirs. An event the server
  // takes (2xx) or refuses for good (a 4xx but 407, 408, 429) is removed; the first that fails
  // otherwise ends the sending (the server or the way there is unwell) and it stays with the
  // rest. Each transfer is limited to kLateTransferLimitMs; waitForEvents, once the run's own
  // events are done, lets the late ones go on until its deadline, which ends the transfer under
  // way and starts no other. Only after initialize set up the transfer,
  // and once: the run calls it when it holds the instance lock, so two runs never send the same
  // entries.
  void sendLateEvents();
  // The limit of one late event's transfer, of which kLateConnectLimitSeconds for the connection.
  static constexpr std::int64_t kLateTransferLimitMs = 10000;
  static constexpr long kLateConnectLimitSeconds = 5;

  // Sets the run's start (100-nanosecond units since 1970) for the durations of events raised
  // before initialize, which sets it again.
  void setRunStart(std::int64_t startTime);
  // Records that this run installed the client; the closing event reports it as "1".
  void setInstalled(bool installed);

  // The wall clock in milliseconds since 1970-01-01 00:00 UTC.
  static std::int64_t currentTimeMs();
  // Store currentTimeMs as the installation start and the download start.
  void markInstallationStart();
  void markDownloadStart();
  // Milliseconds from `start` (currentTimeMs units) to now as decimal text, clamped to the
  // 32-bit signed range: a start never marked (0) gives "2147483647".
  static std::string elapsedMsText(std::int64_t start);

  // Hands an event's wire text over and returns once it is journaled; never fails. After
  // initialize the event is written to the journal, queued and a new thread is started to post
  // it; before it, it is held, and journaled and queued once the dispatcher has been initialized
  // (by initialize, or by waitForEvents). The events leave in the order they were dispatched, one
  // transfer at a time.
  void dispatch(std::string body);
  // Logs "Waiting for events being sent.", gives the events still pending until kEndOfRunWaitMs
  // from now, and returns when every event dispatched so far has been sent, has given up or has
  // been dropped at that deadline (about a second after it at most, the time libcurl takes to
  // notice); the late events' sending ends by the same deadline. The last event dispatched (the
  // run's closing event) has the last kLastEventShareMs of the wait to itself: the earlier ones
  // still pending get only what is left before that share. The events dropped at their deadline
  // are counted in the log ("Events dropped at the end of the run: N"); they stay in the journal.
  // Where earlier runs left events for this one, the log says what became of them ("Late events:
  // N sent, M dropped, K kept"), and where events of this run stay in the journal, how many
  // ("Events kept for the next run: N"). The journal is then let go of, its folder removed when
  // empty. Events still held because initialize never ran are sent
  // first, through a transfer set up for the environment that installer.ini beside the program
  // selects and the channel FINAL.
  void waitForEvents();

  // How long the end of a run waits for pending events, in milliseconds.
  static constexpr std::int64_t kEndOfRunWaitMs = 10000;
  // The end of that wait that belongs to the run's last event alone, in milliseconds: a slow
  // server's answers to earlier events cannot take the closing event's chance.
  static constexpr std::int64_t kLastEventShareMs = 5000;

  // The events held for want of initialization, in the order dispatched, which are forgotten
  // (tests: the event operations' output without a network).
  std::vector<std::string> takeHeldEvents();

  // The events. Each builds its event on the calling thread and dispatches it. A value that is
  // no valid UTF-8 makes it throw nlohmann::json::type_error (316) without dispatching anything.

  // "installer_started".
  void sendInstallerStarted();
  // "installer_system_information": the Windows version, the memory and the compatibility layer.
  void sendSystemInformation();
  // "STUB_INSTALLER_STARTED", the campaign event; nothing at all when `injectionId` is empty. The
  // game, locale and client identifier are reported only when not empty.
  void sendStubInstallerStarted(const std::string& gameId, const std::string& injectionId,
                                const std::string& gameLocale, const std::string& googleClientId);
  // "installer_unsupported_platform": the Windows version and the compatibility layer.
  void sendUnsupportedPlatform();
  // "installer_download_performed": one completed libcurl transfer of the download `ident`
  // ("clientversioninfo", "qmclient"); times in milliseconds, speed in bytes per second. The
  // cache headers' words may hold any bytes (U+FFFD replaces what is no UTF-8); an `ident` that is
  // no UTF-8 throws nlohmann::json::type_error.
  void sendDownloadPerformed(const std::string& ident, const std::int64_t& downloadTime,
                             const std::int64_t& lookupTime, const std::int64_t& connectTime,
                             const std::int64_t& downloadSpeed, const DownloadMetrics& metrics);
  // "installer_client_download_start".
  void sendClientDownloadStart();
  // "installer_client_downloaded": who delivered the client setup, its results, and the
  // milliseconds since markDownloadStart; with `mirrors` (the document lists some) also which
  // address served it ("mirror": 0 the document's url, 1 its first mirror, ...) and how many were
  // given up before it ("mirrors_failed").
  void sendClientDownloaded(const DownloadResult& result, bool mirrors = false);
  // "installation_started".
  void sendInstallationStarted();
  // "installer_external": the exit code of the setup's interactive run.
  void sendInstallerExternal(std::uint32_t exitCode);
  // "installation_done": the milliseconds since markInstallationStart.
  void sendInstallationDone();
  // "installer_close": the run's outcome (its MessageKey, or "success"), its duration and whether
  // it installed the client; with "error_code" the outcome's code (ErrorCodes.h) and with
  // "retried_errors" the codes, comma-separated, of the errors the user mended with "Try again",
  // each where it is not empty.
  void sendInstallerClose(const std::wstring& closeReason, const std::string& errorCode = {},
                          const std::string& retriedErrors = {});

private:
  // Steps 2 to 10 of initialize, under the init mutex.
  bool configureTransfer(std::int64_t startTime, Environment environment, UpdateChannel channel);
  // An event on its way: its wire text and its journal entry (empty: not journaled).
  struct QueuedEvent {
    std::string body;
    std::wstring entry;
  };
  // Journals `body`, queues it and starts a send thread for it; an event whose thread cannot
  // start is taken out of the queue again, and stays in the journal for the next run.
  void startSendThread(std::string body);
  // Starts one send thread and records it; false when none can be started.
  bool startThread();
  // What a send thread runs: sendNextEvent, then the release of the thread's TLS library state.
  void runSendThread();
  // Takes the oldest queued event, whichever thread queued it, and posts it with sendEvent; false
  // when the queue is empty. One at a time: each send thread takes one event, so the events leave
  // in the order they were queued.
  bool sendNextEvent();
  // Posts `body`, the event numbered sendingEvent, under sendMutex. True when the server answered
  // 200, which is logged as "Sent event:" + body; false for any failure or other status, which is
  // logged with its reason (notSent) unless it is another 2xx (the server took the event). Once
  // waitForEvents has set the end of the run's deadline, a transfer gets only what is left before
  // its event's deadline (one in flight is ended when it passes), and an event whose time is up is
  // dropped unsent.
  // The event's journal entry is removed once the server has it or has refused it for good.
  bool sendEvent(const QueuedEvent& event);
  // Logs that the event `body` was not delivered, and why ("Event not sent (REASON):BODY"), as
  // every event that is not delivered is; returns false.
  bool notSent(const std::string& reason, const std::string& body);
  // When the end of the run stops waiting for the event numbered `index` (steady-clock
  // milliseconds): the deadline for the last event, kLastEventShareMs before it for the earlier
  // ones; kNoDeadline while none is set.
  std::int64_t deadlineOf(std::uint64_t index) const;
  // The time limit of the transfer of sendingEvent in milliseconds: 30 s, or what is left before
  // its deadline once one is set (0 or less: none left).
  std::int64_t transferLimitMs() const;
  // Whether the deadline of sendingEvent is set and has passed.
  bool pastDeadline() const;
  // Whether the end of the run's deadline (sendDeadline) is set and has passed: the late events'
  // bound.
  bool pastEndOfRun() const;
  // The deadline's value while none is set.
  static constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
  // libcurl's progress callback of the transfer (`dispatcher` is this object): ends a transfer
  // in flight once the deadline has passed.
  static int onSendProgress(void* dispatcher, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // What the late events' thread runs: sendLateEvent for each earlier entry of the journal until
  // one fails, the end of the run's deadline passes or the destructor asks it to stop, then the
  // release of its TLS library state.
  void runLateThread();
  // Sends the earlier entry `entry` if it is an event of this run's environment; false when it
  // failed in a way that ends the late sending.
  bool sendLateEvent(const std::wstring& entry);
  // Waits for the late events' thread, which stops at the end of the run's deadline, and logs
  // what became of the journal's entries; main thread, from waitForEvents.
  void endLateEvents();
  // libcurl's progress callback of the late events' transfer: ends a transfer in flight once the
  // end of the run's deadline has passed.
  static int onLateProgress(void* dispatcher, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  // The libcurl transfer shared by all sends (guarded by sendMutex) and its header list.
  UniqueCurl transfer;
  UniqueCurlList headers;
  // The events endpoint: scheme, host and, outside production, port; no path.
  std::string endpointUrl;
  // The proxy the events go through (ProxyRoute::proxy); empty: directly.
  std::string proxyUrl;
  // What every event reports as "update_channel_string".
  UpdateChannel updateChannel = UpdateChannel::FINAL;
  // Whether this run installed the client.
  bool installed = false;
  // Held for the whole of initialize; never together with sendMutex.
  std::mutex initMutex;
  // Held for the whole of each transfer, and while a send thread takes its event; taken before
  // queueMutex when both are held.
  std::mutex sendMutex;
  // The events queued and not yet taken by a send thread, oldest first (guarded by queueMutex).
  std::deque<QueuedEvent> queue;
  std::mutex queueMutex;
  // The events queued so far (main thread), and the number of the one being sent: its place in
  // the queue's order, from 0 (under sendMutex; the progress callback reads it on the same thread).
  std::uint64_t queuedEvents = 0;
  std::uint64_t takenEvents = 0;
  std::uint64_t sendingEvent = 0;
  // The number of the run's last event, set by waitForEvents; none (the largest value) before.
  std::atomic<std::uint64_t> lastEvent{std::numeric_limits<std::uint64_t>::max()};
  // Milliseconds since 1970; 0 until set or marked.
  std::atomic<std::int64_t> runStart{0};
  std::atomic<std::int64_t> installationStart{0};
  std::atomic<std::int64_t> downloadStart{0};
  // When the end of the run stops waiting for events: milliseconds of the steady clock; none
  // (the largest value) until waitForEvents sets it.
  std::atomic<std::int64_t> sendDeadline{kNoDeadline};
  // The events dropped because the deadline had passed.
  std::atomic<int> droppedEvents{0};
  // One per dispatched event not yet waited for. Touched by the main thread only.
  std::unordered_set<std::shared_ptr<std::thread>> pendingThreads;
  // Whether initialize has run, and what it returned. Main thread only.
  bool initializeCalled = false;
  bool initialized = false;
  // Events dispatched before initialize. Main thread only.
  std::vector<std::string> heldEvents;

  // The journal of undelivered events, and the environment this run's entries are written for
  // (set by initialize).
  EventJournal journal;
  Environment journalEnvironment = Environment::PRODUCTION;
  // The late events' transfer (the late thread's alone) and its thread; lateStop asks the thread
  // to start no other event.
  UniqueCurl lateTransfer;
  std::thread lateThread;
  std::atomic<bool> lateStop{false};
};
