// The setup download that a run could not finish, kept for a later run: the partial file in a
// folder of the installer's own under the user's local application data, with a small record
// beside it that says what the bytes are (URL, validator, total length, bytes held, when noted).
// One download is kept at most; a later run of the same URL continues it (DownloadEngine), any
// other run removes it.
#pragma once

#include <cstdint>
#include <string>

#include "utils/net/DownloadTypes.h"

// How long a kept download may wait for a later run: 7 days, in 100 ns units.
inline constexpr std::int64_t kKeptDownloadAge = 7LL * 24 * 3600 * 10000000;

class KeptDownload {
public:
  // Keeps in `folder` (which must exist); an empty `folder` keeps nothing: filePath() is empty
  // and the other members do nothing.
  explicit KeptDownload(std::wstring folder);

  // The file the download is written to while incomplete: the folder's "download.partial"; the
  // record is the folder's "download.record".
  std::wstring filePath() const;

  // What an earlier run kept for `url` (UTF-8), when it may continue now (`now` in 100 ns units
  // since 1970-01-01 UTC): a record of that URL, noted at most kKeptDownloadAge before `now` and
  // not later than a day after it, with a validator, a total and a file that holds more than 0
  // and fewer than total bytes (held: the file's length). Anything else kept is removed, and an
  // empty PartialDownload returned. Never throws for a malformed record.
  PartialDownload take(const std::string& url, std::int64_t now);

  // Notes `partial` for `url` at `now`: the record is written anew (to a new file, then renamed
  // over the old one) when the download may continue later (a validator and a total), and removed
  // otherwise; the partial file itself is never touched. False when the record could not be
  // written or removed.
  bool note(const std::string& url, const PartialDownload& partial, std::int64_t now) const;

  // Removes the partial file and the record; true when neither is left.
  bool forget() const;

  // Removes the partial file and the record, then the folder and the installer's folder above it
  // when nothing else is in them: for the end of a download that left nothing to keep.
  void discard() const;

private:
  std::wstring recordPath() const;

  std::wstring folder_;
};

// The folder of kept downloads, the installer's own: the local application data's
// "<company>\QuillmereInstaller\Download" folder (beside the client's folder, which holds the log
// only when logging is asked for), created when missing. Empty when there is no such folder and
// none can be made.
std::wstring keptDownloadFolder();
