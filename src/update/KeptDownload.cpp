#include "update/KeptDownload.h"

#include "config/ProductNames.h"
#include "utils/FileHandles.h"
#include "utils/Files.h"
#include "utils/Paths.h"
#include "utils/StringUtils.h"
#include "utils/TextConversion.h"
#include "utils/net/RangeHeaders.h"

namespace {

constexpr std::int64_t kDay = 24LL * 3600 * 10000000;
// A record is a few hundred bytes; anything much longer is not one of ours.
constexpr std::size_t kMaxRecordBytes = 8192;

// The record's lines, in this order: "url=", "validator=", "total=", "held=", "noted=" with their
// values. Plain lines rather than JSON: nothing in them needs escaping (the URL and the validator
// are printable ASCII or refused), and the reader is a few lines.
const char* const kRecordKeys[] = {"url", "validator", "total", "held", "noted"};

// Whether `validator` is one the engine could have noted (RangeHeaders.h): a strong ETag or a
// date, within the length and characters a header may carry back.
bool isUsableValidator(const std::string& validator) {
  if (validator.empty() || validator.compare(0, 2, "W/") == 0) {
    return false;
  }
  const bool tag = validator.front() == '"';
  return resumeValidator(tag ? validator : std::string(), tag ? std::string() : validator) ==
         validator;
}

// The five values of a record's text, in kRecordKeys' order; false unless the text is exactly
// those five lines.
bool splitRecord(const std::string& text, std::string (&values)[5]) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string key = std::string(kRecordKeys[i]) + "=";
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos || text.compare(at, key.size(), key) != 0) {
      return false;
    }
    values[i] = text.substr(at + key.size(), end - at - key.size());
    at = end + 1;
  }
  return at == text.size();
}

// The partial download the record `text` notes for `url` at `now`; nothing when it notes none,
// another URL, a time too old or too far ahead, or anything malformed.
PartialDownload readRecord(const std::string& text, const std::string& url, std::int64_t now) {
  std::string values[5];
  std::uint64_t total = 0;
  std::uint64_t held = 0;
  std::uint64_t noted = 0;
  if (!splitRecord(text, values) || values[0] != url || !isUsableValidator(values[1]) ||
      !parseDecimal(values[2], total) || total == 0 || !parseDecimal(values[3], held) ||
      !parseDecimal(values[4], noted) ||
      static_cast<std::int64_t>(noted) < now - kKeptDownloadAge ||
      static_cast<std::int64_t>(noted) > now + kDay) {
    return PartialDownload();
  }
  PartialDownload partial;
  partial.validator = values[1];
  partial.total = total;
  return partial;
}

// The record of `partial` for `url` at `now`; empty when the URL could not be read back.
std::string recordText(const std::string& url, const PartialDownload& partial, std::int64_t now) {
  if (url.find('\n') != std::string::npos) {
    return std::string();
  }
  return "url=" + url + "\nvalidator=" + partial.validator +
         "\ntotal=" + std::to_string(partial.total) + "\nheld=" + std::to_string(partial.held) +
         "\nnoted=" + std::to_string(now < 0 ? 0 : now) + "\n";
}

} // namespace

KeptDownload::KeptDownload(std::wstring folder) : folder_(std::move(folder)) {}

std::wstring KeptDownload::filePath() const {
  return folder_.empty() ? std::wstring() : joinPath(folder_, L"download.partial");
}

std::wstring KeptDownload::recordPath() const { return joinPath(folder_, L"download.record"); }

PartialDownload KeptDownload::take(const std::string& url, std::int64_t now) {
  if (folder_.empty()) {
    return PartialDownload();
  }
  std::string text;
  PartialDownload partial;
  if (readWholeFile(recordPath(), text, kMaxRecordBytes + 1) && text.size() <= kMaxRecordBytes) {
    partial = readRecord(text, url, now);
  }
  const std::int64_t held = fileSize(filePath());
  if (partial.validator.empty() || held <= 0 || static_cast<std::uint64_t>(held) >= partial.total) {
    forget();
    return PartialDownload();
  }
  partial.held = static_cast<std::uint64_t>(held);
  return partial;
}

bool KeptDownload::note(const std::string& url, const PartialDownload& partial,
                        std::int64_t now) const {
  if (folder_.empty()) {
    return true;
  }
  if (partial.validator.empty() || partial.total == 0) {
    return deleteFile(recordPath()) || !fileExists(recordPath());
  }
  const std::string text = recordText(url, partial, now);
  const std::wstring fresh = recordPath() + L".new";
  UniqueFile file(openFileForWriting(fresh));
  const bool written =
      !text.empty() && file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (!closeWrittenFile(file) || !written || !replaceFile(fresh, recordPath())) {
    deleteFile(fresh);
    return false;
  }
  return true;
}

bool KeptDownload::forget() const {
  if (folder_.empty()) {
    return true;
  }
  deleteFile(filePath());
  deleteFile(recordPath());
  return !fileExists(filePath()) && !fileExists(recordPath());
}

void KeptDownload::discard() const {
  // The installer's own folder above it goes too when empty; the company's folder stays.
  if (forget() && !folder_.empty() && removeEmptyDirectory(folder_)) {
    removeEmptyDirectory(directoryOf(folder_));
  }
}

std::wstring keptDownloadFolder() {
  const std::wstring base = localAppDataDirectory();
  if (base.empty()) {
    return std::wstring();
  }
  const std::wstring folder =
      joinPath(joinPath(joinPath(base, kCompanyName), L"QuillmereInstaller"), L"Download");
  return createDirectories(toUtf8Lenient(folder)) && isDirectory(folder) == 1 ? folder
                                                                              : std::wstring();
}
