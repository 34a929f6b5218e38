#include "update/KeptDownload.h"

#include "config/InstallerDataFolder.h"
#include "utils/FileHandles.h"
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

// The names of the two files of a kept download.
const wchar_t* const kPartialName = L"download.partial";
const wchar_t* const kRecordName = L"download.record";
const wchar_t* const kFreshRecordName = L"download.record.new";

} // namespace

KeptDownload::KeptDownload(OwnFolder folder) : folder_(std::move(folder)) {}

std::wstring KeptDownload::filePath() const { return folder_.entryPath(kPartialName); }

PartialDownload KeptDownload::take(const std::string& url, std::int64_t now, std::string& why) {
  if (!folder_.valid()) {
    return PartialDownload();
  }
  // What a run that was ended early left beside the two files (a record not yet renamed, say).
  for (const std::wstring& name : folder_.names()) {
    if (name != kPartialName && name != kRecordName) {
      folder_.remove(name);
    }
  }
  std::uint64_t held = 0;
  std::uint64_t recordSize = 0;
  const OwnFolder::Kind record = folder_.inspect(kRecordName, recordSize);
  const OwnFolder::Kind file = folder_.inspect(kPartialName, held);
  if (record == OwnFolder::Kind::Other || file == OwnFolder::Kind::Other) {
    // Removed as what it is, never through it; nothing here is trusted for this run.
    why = std::string("the kept ") + (file == OwnFolder::Kind::Other ? "download" : "record") +
          " is no regular file of the user's: removed";
    forget();
    release();
    return PartialDownload();
  }
  std::string text;
  PartialDownload partial;
  if (record == OwnFolder::Kind::File && folder_.read(kRecordName, text, kMaxRecordBytes + 1) &&
      text.size() <= kMaxRecordBytes) {
    partial = readRecord(text, url, now);
  }
  if (partial.validator.empty() || held == 0 || held >= partial.total) {
    forget();
    return PartialDownload();
  }
  partial.held = held;
  return partial;
}

bool KeptDownload::prepare(std::string& why) {
  if (!folder_.valid()) {
    return false;
  }
  UniqueFile file(folder_.openForWriting(kPartialName, true, &why));
  if (file && closeWrittenFile(file)) {
    return true;
  }
  why = "the kept download cannot be written: " + why;
  release();
  return false;
}

std::FILE* KeptDownload::openFile(bool append) const {
  return folder_.openForWriting(kPartialName, append);
}

std::int64_t KeptDownload::fileSize() const {
  std::uint64_t size = 0;
  return folder_.inspect(kPartialName, size) == OwnFolder::Kind::File
             ? static_cast<std::int64_t>(size)
             : -1;
}

bool KeptDownload::note(const std::string& url, const PartialDownload& partial,
                        std::int64_t now) const {
  if (!folder_.valid()) {
    return true;
  }
  if (partial.validator.empty() || partial.total == 0) {
    return folder_.remove(kRecordName);
  }
  const std::string text = recordText(url, partial, now);
  UniqueFile file(folder_.openForWriting(kFreshRecordName, false));
  const bool written =
      !text.empty() && file && std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  if (!closeWrittenFile(file) || !written || !folder_.rename(kFreshRecordName, kRecordName)) {
    folder_.remove(kFreshRecordName);
    return false;
  }
  return true;
}

bool KeptDownload::forget() const {
  if (!folder_.valid()) {
    return true;
  }
  const bool file = folder_.remove(kPartialName);
  const bool record = folder_.remove(kRecordName);
  return file && record;
}

bool KeptDownload::moveFileTo(const std::wstring& target) const {
  return folder_.moveOut(kPartialName, target);
}

void KeptDownload::discard() {
  forget();
  folder_.remove(kFreshRecordName);
  folder_.releaseRemovingEmpty();
}

void KeptDownload::release() { folder_.releaseRemovingEmpty(); }

OwnFolder keptDownloadFolder(std::string& why) { return installerDataFolder(L"Download", why); }
