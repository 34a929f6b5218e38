// The events journal's reading of what an earlier run (or anyone who could write the user's
// folder) left: an entry's bytes and a file name. Whatever they hold, the reader takes only the
// form the journal writes, and what it takes is written back byte for byte.
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "events/JournalEntry.h"
#include "utils/TextConversion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Environment environment = Environment::PRODUCTION;
  std::string body;
  if (parseJournalEntry(bytes, environment, body)) {
    QM_FUZZ_CHECK(body.size() <= kMaxJournalBodyBytes, "a body within the bound");
    QM_FUZZ_CHECK(journalEntryText(environment, body) == bytes, "read as written");
  }
  // The same bytes as a file name (Latin-1 to UTF-16: any code unit below 256).
  std::wstring name;
  for (const char byte : bytes.substr(0, 64)) {
    name += static_cast<wchar_t>(static_cast<unsigned char>(byte));
  }
  std::int64_t time = -1;
  for (const bool pending : {false, true}) {
    if (parseJournalEntryName(name, time, pending)) {
      QM_FUZZ_CHECK(time >= 0, "a time since 1970");
      const std::wstring entry = name.substr(0, 42);
      QM_FUZZ_CHECK(journalEntryName(time, entry.substr(21, 8),
                                     static_cast<std::uint32_t>(
                                         std::stoul(toUtf8(entry.substr(30, 6))))) == entry,
                    "a name read is the name written");
    }
  }
  return 0;
}
