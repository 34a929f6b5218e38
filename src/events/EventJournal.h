// The events journal: each event of a run is written to a file of its own in the installer's
// per-user folder before it is sent, and removed once the events server has taken it. What a run
// could not deliver (the events server down, the network or the proxy broken, the run killed) is
// left there, and the next run of the same environment sends it late, so the failed runs are the
// ones the maker still hears of.
//
// Each entry is a file of its own (JournalEntry.h), written as "<name>.new" and renamed, so that a
// reader never sees half an entry; only regular files of the entries' naming are read, through
// the held folder (OwnFolder: no link is ever followed).
//
// The journal stays small: at most kMaxEntries entries and kMaxBytes bytes (the oldest dropped to
// make room), none older than kMaxAge. Thread-safe: the dispatcher's send threads remove the
// entries they delivered while the run writes new ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "config/Environment.h"
#include "events/JournalEntry.h"
#include "utils/OwnFolder.h"

class EventJournal {
public:
  // The bounds: entries, bytes of all entries together, and the age past which an entry is
  // dropped (10 days in 100-nanosecond units).
  static constexpr std::size_t kMaxEntries = 200;
  static constexpr std::uint64_t kMaxBytes = 1024 * 1024;
  static constexpr std::int64_t kMaxAge = 10LL * 24 * 3600 * 10000000;
  // The longest event body kept; a longer event is sent unjournaled (none of the installer's
  // comes near it).
  static constexpr std::size_t kMaxEntryBytes = kMaxJournalBodyBytes;

  // An event that an earlier run left, as read back for sending.
  struct LateEvent {
    std::string body;           // the event's wire text, unchanged
    std::int64_t ageSeconds{0}; // since it was written (0 when the clock went back)
  };

  // What readEarlier found at an entry.
  enum class Read {
    Event,            // an event of the environment asked for
    OtherEnvironment, // an event of another environment: left for a run of that one
    Missing,          // gone meanwhile (delivered or dropped by another run)
    Damaged,          // unreadable, of another form, or past kMaxAge: removed, counted as dropped
  };

  // What became of the entries in this run, for its log.
  struct Counts {
    std::size_t earlierSent{0};    // entries of earlier runs delivered
    std::size_t earlierDropped{0}; // entries of earlier runs removed undelivered
    std::size_t earlierKept{0};    // entries of earlier runs still in the journal
    std::size_t ownKept{0};        // entries written by this run still in the journal
  };

  // Journals nothing until open succeeds.
  EventJournal() = default;
  EventJournal(const EventJournal&) = delete;
  EventJournal& operator=(const EventJournal&) = delete;

  // Keeps the journal in `folder` (eventJournalFolder; one that holds nothing journals nothing)
  // and takes stock of what earlier runs left, `now` being the wall clock in 100-nanosecond units
  // since 1970: entries older than kMaxAge or written more than a day after `now`, entries of the
  // naming that are no regular file (a link, a folder: removed themselves), leftovers of writes
  // that a killed run never renamed (older than 10 minutes), and the oldest entries past the
  // bounds are removed. Other names are left alone. A second call changes nothing.
  void open(OwnFolder folder, std::int64_t now);
  bool isOpen() const;

  // Writes the event `body` of `environment`, after dropping the oldest entries that leave no
  // room for it. Returns the entry's name, to remove once delivered; empty when nothing was
  // written (no journal, a body longer than kMaxEntryBytes, a failed write).
  std::wstring write(Environment environment, const std::string& body, std::int64_t now);

  // Removes the entry `name` of this journal: delivered (`delivered`), or refused for good. A name
  // that is no longer there changes nothing.
  void remove(const std::wstring& name, bool delivered);

  // The entries that earlier runs left, oldest first, as open found them (bounds applied).
  std::vector<std::wstring> earlierEntries() const;

  // Reads the earlier entry `name` into `event` when it is an event of `environment`, its age
  // taken from its name and `now`.
  Read readEarlier(const std::wstring& name, Environment environment, LateEvent& event,
                   std::int64_t now);

  Counts counts() const;

  // Lets go of the folder, removing it, and the installer's per-user folders above it, while
  // they are empty. Nothing is journaled afterwards.
  void close();

private:
  struct Entry {
    std::wstring name;
    std::uint64_t size{0}; // bytes
    bool earlier{false};   // left by an earlier run
  };
  // Adds `entry` to entries_ in its place; mutex_ held.
  void insert(const Entry& entry);
  // Removes the entry at `index` of entries_, counting it; mutex_ held.
  void removeAt(std::size_t index, bool delivered);
  // Drops the oldest entries until `entries` more entries of `bytes` more bytes fit the bounds;
  // mutex_ held.
  void makeRoom(std::size_t entries, std::uint64_t bytes);
  // The index of `name` in entries_, or entries_.size(); mutex_ held.
  std::size_t find(const std::wstring& name) const;

  mutable std::mutex mutex_;
  OwnFolder folder_;
  std::vector<Entry> entries_; // sorted by name: oldest first
  std::uint64_t bytes_{0};     // the entries' sizes together
  std::wstring runTag_;        // this run's tag in the names it writes
  std::uint32_t written_{0};   // entries this run has written
  Counts counts_;
  bool opened_{false};
};

// The journal's folder: "Quillworks\QuillmereInstaller\Events" under the user's local
// application data (natively the XDG data folder), held through OwnFolder with links at the
// installer's own folders removed. Holds nothing, with `why` saying why, when it cannot be had.
OwnFolder eventJournalFolder(std::string& why);
