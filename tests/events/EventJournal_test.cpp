#include "events/EventJournal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/TestEnvironment.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/TextConversion.h"

namespace {

constexpr std::int64_t kJournalNow = 17000000000000000LL; // 100 ns units since 1970: late 2023
constexpr std::int64_t kJournalSecond = 10000000;
constexpr std::int64_t kJournalDay = 24 * 3600 * kJournalSecond;
const std::wstring kJournalTag = L"0123abcd";

// The names in the folder `path`.
std::vector<std::wstring> journalListing(const std::wstring& path) {
  std::vector<std::wstring> names;
  auto add = [&names](const DirectoryEntry& entry) { names.push_back(entry.name); };
  forEachDirectoryEntry(path, add);
  return names;
}

std::string journalBody(int number) {
  return "{\"type\":\"installer_started\",\"n\":\"" + std::to_string(number) + "\"}";
}

class EventJournalTest : public IsolatedTest {
protected:
  // The journal's folder "events" in the test's folder.
  std::wstring journalFolder() const { return joinPath(wideFolder(), L"events"); }
  std::wstring at(const std::wstring& name) const { return joinPath(journalFolder(), name); }
  // Opens `journal` on the test's folder at `now`.
  void open(EventJournal& journal, std::int64_t now = kJournalNow) const {
    OwnFolder folder;
    std::string why;
    ASSERT_TRUE(folder.open(wideFolder(), {L"events"}, why)) << why;
    journal.open(std::move(folder), now);
    ASSERT_TRUE(journal.isOpen());
  }
  // Writes an entry as an earlier run would have: `bytes` at the name of `time`.
  std::wstring plant(std::int64_t time, const std::string& bytes, std::uint32_t number = 0) const {
    createDirectories(toUtf8(journalFolder()));
    const std::wstring name = journalEntryName(time, kJournalTag, number);
    writeFile(toUtf8(at(name)), bytes);
    return name;
  }
  static std::string entry(const std::string& environment, const std::string& body) {
    return "quillmere-event 1\nenvironment=" + environment + "\n\n" + body;
  }
};

// A run's events stay in the journal until removed; the next run finds them oldest first, reads
// each back as it was written with its age, and the counts say what became of them.
TEST_F(EventJournalTest, WhatARunLeavesTheNextReadsBackOldestFirst) {
  std::vector<std::wstring> written;
  {
    EventJournal journal;
    open(journal);
    for (int i = 0; i < 4; ++i) {
      written.push_back(
          journal.write(Environment::SANDBOX, journalBody(i), kJournalNow + i * kJournalSecond));
      ASSERT_FALSE(written.back().empty());
    }
    journal.remove(written[1], true);
    EXPECT_EQ(journal.counts().ownKept, 3u);
    journal.close();
  }
  EXPECT_TRUE(std::is_sorted(written.begin(), written.end()));
  EventJournal next;
  open(next, kJournalNow + 100 * kJournalSecond);
  const std::vector<std::wstring> earlier = next.earlierEntries();
  ASSERT_EQ(earlier, (std::vector<std::wstring>{written[0], written[2], written[3]}));
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    EventJournal::LateEvent event;
    ASSERT_EQ(next.readEarlier(earlier[i], Environment::SANDBOX, event,
                               kJournalNow + 100 * kJournalSecond),
              EventJournal::Read::Event);
    const int number = i == 0 ? 0 : static_cast<int>(i) + 1;
    EXPECT_EQ(event.body, journalBody(number));
    EXPECT_EQ(event.ageSeconds, 100 - number);
  }
  next.remove(earlier[0], true);
  next.remove(earlier[1], false);
  const EventJournal::Counts counts = next.counts();
  EXPECT_EQ(counts.earlierSent, 1u);
  EXPECT_EQ(counts.earlierDropped, 1u);
  EXPECT_EQ(counts.earlierKept, 1u);
  EXPECT_EQ(counts.ownKept, 0u);
  // What is left stays on disk; an emptied journal takes its folder with it.
  next.close();
  EXPECT_TRUE(fileExists(at(earlier[2])));
  EventJournal last;
  open(last, kJournalNow + 200 * kJournalSecond);
  last.remove(earlier[2], true);
  last.close();
  EXPECT_FALSE(fileExists(journalFolder()));
}

// An entry of another environment is never handed out as this one's, and stays.
TEST_F(EventJournalTest, AnotherEnvironmentsEntryStays) {
  const std::wstring name = plant(kJournalNow, entry("DEV", journalBody(1)));
  EventJournal journal;
  open(journal);
  EventJournal::LateEvent event;
  EXPECT_EQ(journal.readEarlier(name, Environment::PRODUCTION, event, kJournalNow),
            EventJournal::Read::OtherEnvironment);
  EXPECT_EQ(journal.counts().earlierKept, 1u);
  journal.close();
  EXPECT_TRUE(fileExists(at(name)));
}

// Whatever an entry holds that is not the journal's form, it is removed when read, never sent.
TEST_F(EventJournalTest, ADamagedEntryIsRemoved) {
  const std::string damaged[] = {
      "",
      "garbage",
      "quillmere-event 2\nenvironment=DEV\n\n{}",
      "quillmere-event 1\nenvironment=NOWHERE\n\n{}",
      "quillmere-event 1\nenvironment=DEV\n{}",
      "quillmere-event 1\nenvironment=DEV\n\n[1,2]",
      "quillmere-event 1\nenvironment=DEV\n\n{\"type\":\"installer_sta",
      "quillmere-event 1\nenvironment=DEV\n\n{} trailing",
      entry("DEV", "{\"pad\":\"" + std::string(EventJournal::kMaxEntryBytes, 'x') + "\"}"),
  };
  std::uint32_t number = 0;
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes.substr(0, 60));
    const std::wstring name = plant(kJournalNow, bytes, number++);
    EventJournal journal;
    open(journal);
    EventJournal::LateEvent event;
    EXPECT_EQ(journal.readEarlier(name, Environment::DEV, event, kJournalNow),
              EventJournal::Read::Damaged);
    EXPECT_FALSE(fileExists(at(name)));
    EXPECT_EQ(journal.counts().earlierDropped, 1u);
    journal.close();
  }
}

// Opening takes stock: entries past 10 days or from more than a day ahead, a folder at an
// entry's name and a write a killed run never finished are removed; a write under way and names
// that are not the journal's stay.
TEST_F(EventJournalTest, OpeningSweepsWhatMayNotStay) {
  const std::string good = entry("PRODUCTION", journalBody(1));
  const std::wstring old = plant(kJournalNow - 10 * kJournalDay - kJournalSecond, good, 1);
  const std::wstring ahead = plant(kJournalNow + 2 * kJournalDay, good, 2);
  const std::wstring fresh = plant(kJournalNow - 9 * kJournalDay, good, 3);
  const std::wstring folderName = journalEntryName(kJournalNow, kJournalTag, 4);
  ASSERT_TRUE(createDirectories(toUtf8(at(folderName))));
  const std::wstring stale =
      journalEntryName(kJournalNow - 11 * 60 * kJournalSecond, kJournalTag, 5) + L".new";
  const std::wstring underWay =
      journalEntryName(kJournalNow - 60 * kJournalSecond, kJournalTag, 6) + L".new";
  writeFile(toUtf8(at(stale)), good.substr(0, 10));
  writeFile(toUtf8(at(underWay)), good.substr(0, 10));
  writeFile(toUtf8(at(L"notes.txt")), "mine");

  EventJournal journal;
  open(journal);
  EXPECT_EQ(journal.earlierEntries(), std::vector<std::wstring>{fresh});
  EXPECT_EQ(journal.counts().earlierDropped, 2u);
  for (const std::wstring& gone : {old, ahead, folderName, stale}) {
    EXPECT_FALSE(fileExists(at(gone))) << toUtf8(gone);
  }
  for (const std::wstring& kept : {fresh, underWay, std::wstring(L"notes.txt")}) {
    EXPECT_TRUE(fileExists(at(kept))) << toUtf8(kept);
  }
}

// The journal never holds more than 200 entries or 1 MiB: the oldest go first, whoever wrote
// them, both when a run opens it and when it writes.
TEST_F(EventJournalTest, TheBoundsDropTheOldestFirst) {
  for (std::uint32_t i = 0; i < 150; ++i) {
    plant(kJournalNow - 1000 * kJournalSecond + i,
          entry("PRODUCTION", journalBody(static_cast<int>(i))), i);
  }
  EventJournal journal;
  open(journal);
  std::vector<std::wstring> own;
  for (int i = 0; i < 60; ++i) {
    own.push_back(journal.write(Environment::PRODUCTION, journalBody(i), kJournalNow + i));
  }
  std::vector<std::wstring> names = journalListing(journalFolder());
  EXPECT_EQ(names.size(), EventJournal::kMaxEntries);
  EXPECT_EQ(journal.counts().earlierDropped, 10u);
  EXPECT_EQ(journal.counts().earlierKept + journal.counts().ownKept, EventJournal::kMaxEntries);
  EXPECT_FALSE(
      fileExists(at(journalEntryName(kJournalNow - 1000 * kJournalSecond + 9, kJournalTag, 9))));
  EXPECT_TRUE(
      fileExists(at(journalEntryName(kJournalNow - 1000 * kJournalSecond + 10, kJournalTag, 10))));

  // Large events: the bytes' bound holds as well.
  const std::string large = "{\"pad\":\"" + std::string(60 * 1024, 'x') + "\"}";
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(journal.write(Environment::PRODUCTION, large, kJournalNow + 100 + i).empty());
  }
  std::uint64_t bytes = 0;
  for (const std::wstring& name : journalListing(journalFolder())) {
    bytes += static_cast<std::uint64_t>(fileSize(at(name)));
  }
  EXPECT_LE(bytes, EventJournal::kMaxBytes);
  EXPECT_GT(bytes, EventJournal::kMaxBytes - 2 * large.size());
  // An event longer than an entry may be is sent unjournaled.
  EXPECT_TRUE(
      journal.write(Environment::PRODUCTION, large + std::string(8 * 1024, ' '), kJournalNow)
          .empty());
}

} // namespace
