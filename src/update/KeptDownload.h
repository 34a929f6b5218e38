// The setup download that a run could not finish, kept for a later run: the partial file in a
// folder of the installer's own under the user's local application data, with a small record
// beside it that says what the bytes are (URL, validator, total length, bytes held, when noted).
// One download is kept at most; a later run of the same URL continues it (DownloadEngine), any
// other run removes it. The folder and its files are reached through handles that never follow a
// link (OwnFolder): an installer run as administrator must not write, empty or delete a file
// elsewhere through a link that a process of the user planted there.
#pragma once

#include <cstdint>
#include <string>

#include "utils/OwnFolder.h"
#include "utils/net/DownloadTypes.h"

// How long a kept download may wait for a later run: 7 days, in 100 ns units.
inline constexpr std::int64_t kKeptDownloadAge = 7LL * 24 * 3600 * 10000000;

class KeptDownload {
public:
  // Keeps nothing: filePath() is empty and the other members do nothing.
  KeptDownload() = default;
  // Keeps in `folder`, the held folder of kept downloads (keptDownloadFolder); one that holds
  // nothing keeps nothing.
  explicit KeptDownload(OwnFolder folder);

  // Whether downloads are kept here: a folder is held and nothing found in it ended the keeping.
  bool keeps() const { return folder_.valid(); }

  // The file the download is written to while incomplete: the folder's "download.partial" (the
  // record is "download.record"); empty when nothing is kept.
  std::wstring filePath() const;

  // What an earlier run kept for `url` (UTF-8), when it may continue now (`now` in 100 ns units
  // since 1970-01-01 UTC): a record of that URL, noted at most kKeptDownloadAge before `now` and
  // not later than a day after it, with a validator, a total and a file that holds more than 0
  // and fewer than total bytes (held: the file's length). Anything else kept is removed, and an
  // empty PartialDownload returned; so is everything else in the folder (what an ended run left).
  // A partial or record that is no regular file of the user's (a link, a FIFO, a folder) is
  // removed itself, never followed, and ends the keeping for this run: keeps() is then false, with
  // `why` saying what was found. Never throws for a malformed record.
  PartialDownload take(const std::string& url, std::int64_t now, std::string& why);

  // Whether the download can be written here: the partial file opens for appending (created when
  // missing) as a regular file of the user's alone. Otherwise the keeping ends (keeps() false,
  // the folder released as far as it is empty) and `why` says why.
  bool prepare(std::string& why);

  // Opens the partial file for writing: emptied, or with `append` to append to; null when it is
  // no regular file of the user's or cannot be opened. The caller owns the stream.
  std::FILE* openFile(bool append) const;
  // The partial file's length in bytes; -1 when it is missing or no regular file.
  std::int64_t fileSize() const;

  // Notes `partial` for `url` at `now`: the record is written anew (to a new file, then renamed
  // over the old one) when the download may continue later (a validator and a total), and removed
  // otherwise; the partial file itself is never touched. False when the record could not be
  // written or removed.
  bool note(const std::string& url, const PartialDownload& partial, std::int64_t now) const;

  // Removes the partial file and the record; true when neither is left.
  bool forget() const;

  // Moves the complete partial file to `target` (a path in the run's private setup folder), which
  // it replaces, with that folder's access; false when it is no regular file or cannot be moved.
  bool moveFileTo(const std::wstring& target) const;

  // Removes the partial file and the record, then lets go of the folder, removing it and the
  // folders above it that the installer keeps (up to the company's) while they are empty: for
  // the end of a download that left nothing to keep. Nothing is kept afterwards.
  void discard();

  // Lets go of the folder as it is, what it holds kept for a later run, removing nothing but
  // empty folders. Nothing is kept afterwards.
  void release();

private:
  OwnFolder folder_;
};

// Holds the folder of kept downloads, the installer's own: the local application data's
// "<company>\QuillmereInstaller\Download" folder (beside the client's folder, which holds the
// log only when logging is asked for), each folder created when missing and held without
// following links (OwnFolder). One that holds nothing, with `why` set, when there is no local
// application data folder or a folder of the chain is a link or cannot be had.
OwnFolder keptDownloadFolder(std::string& why);
