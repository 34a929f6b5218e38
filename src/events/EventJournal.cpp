#include "events/EventJournal.h"

#include <algorithm>
#include <cstdio>

#include <openssl/rand.h>

#include "config/InstallerDataFolder.h"
#include "utils/FileHandles.h"

namespace {

constexpr std::int64_t kDay = 24LL * 3600 * 10000000;
// A write still under way takes milliseconds; a pending entry older than this was left by a run
// that ended before renaming it.
constexpr std::int64_t kPendingAge = 10LL * 60 * 10000000;
constexpr std::int64_t kSecond = 10000000;
constexpr std::size_t kTagDigits = 8;
const wchar_t kPendingSuffix[] = L".new";

// A tag that no other run shares, from the TLS library's random generator (the clock's low bits
// where that fails).
std::wstring newRunTag(std::int64_t now) {
  unsigned char bytes[4] = {};
  std::uint32_t value = static_cast<std::uint32_t>(now);
  if (RAND_bytes(bytes, sizeof bytes) == 1) {
    value = static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
            static_cast<std::uint32_t>(bytes[3]) << 24;
  }
  std::wstring tag(kTagDigits, L'0');
  for (std::size_t i = kTagDigits; i > 0; --i, value >>= 4) {
    tag[i - 1] = L"0123456789abcdef"[value & 15];
  }
  return tag;
}

} // namespace

void EventJournal::open(OwnFolder folder, std::int64_t now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (opened_ || !folder.valid()) {
    return;
  }
  opened_ = true;
  folder_ = std::move(folder);
  runTag_ = newRunTag(now);
  for (const std::wstring& name : folder_.names()) {
    std::int64_t time = 0;
    std::uint64_t size = 0;
    if (parseJournalEntryName(name, time, true)) {
      if (time < now - kPendingAge || time > now + kDay) {
        folder_.remove(name);
      }
    } else if (parseJournalEntryName(name, time)) {
      const OwnFolder::Kind kind = folder_.inspect(name, size);
      const bool fresh = time >= now - kMaxAge && time <= now + kDay;
      if (kind == OwnFolder::Kind::File && fresh) {
        insert({name, size, true});
      } else if (kind != OwnFolder::Kind::Missing && folder_.remove(name)) {
        counts_.earlierDropped += kind == OwnFolder::Kind::File ? 1 : 0;
      }
    }
  }
  makeRoom(0, 0);
}

bool EventJournal::isOpen() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return folder_.valid();
}

std::wstring EventJournal::write(Environment environment, const std::string& body,
                                 std::int64_t now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::string text = journalEntryText(environment, body);
  if (!folder_.valid() || body.size() > kMaxEntryBytes || written_ >= 1000000) {
    return {};
  }
  const std::wstring name = journalEntryName(now, runTag_, written_++);
  const std::wstring pending = name + kPendingSuffix;
  makeRoom(1, text.size());
  // No flush to the disk: a killed run's entry is safe in the system's cache, and waiting for
  // the disk would cost every event a visible moment on a slow one.
  UniqueFile file(folder_.openForWriting(pending, false));
  const bool written = file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (!closeWrittenFile(file) || !written || !folder_.rename(pending, name)) {
    folder_.remove(pending);
    return {};
  }
  insert({name, text.size(), false});
  return name;
}

void EventJournal::remove(const std::wstring& name, bool delivered) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t index = find(name);
  if (index < entries_.size()) {
    removeAt(index, delivered);
  }
}

std::vector<std::wstring> EventJournal::earlierEntries() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::wstring> names;
  for (const Entry& entry : entries_) {
    if (entry.earlier) {
      names.push_back(entry.name);
    }
  }
  return names;
}

EventJournal::Read EventJournal::readEarlier(const std::wstring& name, Environment environment,
                                             LateEvent& event, std::int64_t now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t index = find(name);
  std::uint64_t size = 0;
  if (index == entries_.size() || folder_.inspect(name, size) == OwnFolder::Kind::Missing) {
    if (index < entries_.size()) {
      bytes_ -= entries_[index].size;
      entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return Read::Missing;
  }
  std::string bytes;
  Environment written = Environment::PRODUCTION;
  std::int64_t time = 0;
  if (!folder_.read(name, bytes, kMaxJournalBodyBytes + kMaxJournalHeadBytes) ||
      !parseJournalEntry(bytes, written, event.body) || !parseJournalEntryName(name, time) ||
      time < now - kMaxAge) {
    removeAt(index, false);
    return Read::Damaged;
  }
  if (written != environment) {
    return Read::OtherEnvironment;
  }
  event.ageSeconds = std::max<std::int64_t>(now - time, 0) / kSecond;
  return Read::Event;
}

EventJournal::Counts EventJournal::counts() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  Counts counts = counts_;
  for (const Entry& entry : entries_) {
    ++(entry.earlier ? counts.earlierKept : counts.ownKept);
  }
  return counts;
}

void EventJournal::close() {
  const std::lock_guard<std::mutex> lock(mutex_);
  folder_.releaseRemovingEmpty();
}

void EventJournal::insert(const Entry& entry) {
  // The listing's order is the file system's; a few hundred entries are put in place one by one
  // (no sort's code in the program for them).
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), entry,
                                   [](const Entry& a, const Entry& b) { return a.name < b.name; });
  entries_.insert(at, entry);
  bytes_ += entry.size;
}

void EventJournal::removeAt(std::size_t index, bool delivered) {
  const Entry& entry = entries_[index];
  folder_.remove(entry.name);
  if (entry.earlier) {
    ++(delivered ? counts_.earlierSent : counts_.earlierDropped);
  }
  bytes_ -= entry.size;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

void EventJournal::makeRoom(std::size_t entries, std::uint64_t bytes) {
  while (!entries_.empty() &&
         (entries_.size() + entries > kMaxEntries || bytes_ + bytes > kMaxBytes)) {
    removeAt(0, false);
  }
}

std::size_t EventJournal::find(const std::wstring& name) const {
  const auto at = std::lower_bound(
      entries_.begin(), entries_.end(), name,
      [](const Entry& entry, const std::wstring& key) { return entry.name < key; });
  return at != entries_.end() && at->name == name ? static_cast<std::size_t>(at - entries_.begin())
                                                  : entries_.size();
}

OwnFolder eventJournalFolder(std::string& why) { return installerDataFolder(L"Events", why); }
