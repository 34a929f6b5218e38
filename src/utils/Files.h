// The file operations the installer needs, reporting failure by their results.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// 1 when `path` is a directory, 0 when it is something else or does not exist (or a component is
// no directory), -1 when the query failed for another reason (access denied, say).
int isDirectory(const std::wstring& path);

// Creates the folder at the UTF-8 `path` and its missing parents. True when the folder exists
// afterwards as far as the operation can tell: an existing folder, or a query error other than
// "missing", returns true without creating anything; a plain file at the path gives false.
bool createDirectories(const std::string& path);

// True when a file or folder exists at `path`.
bool fileExists(const std::wstring& path);

// Deletes the file at `path`; true on success. A missing file gives false.
bool deleteFile(const std::wstring& path);

// What createNewDirectory did.
enum class NewDirectory {
  Created, // the folder is new, made by this call
  Exists,  // the name is taken (by a folder, a file or a link): nothing was made
  Failed,  // it could not be made for another reason (no parent, access denied, ...)
};

// Creates the one folder `path`, whose parent must exist, and never takes an existing one: a
// name that is already there gives Exists. The folder is private to the user who runs this
// program, whatever its parent passes on: POSIX makes it for its owner only (mode 0700); Windows
// gives it a protected access list (nothing inherited) with full control for the process's user,
// SYSTEM and Administrators, which everything made inside inherits. Failed when that list cannot
// be built.
NewDirectory createNewDirectory(const std::wstring& path);

// Removes the folder `path` and everything in it, never by a path that a link could turn
// elsewhere: Windows opens each entry itself (a link or junction not followed) without sharing its
// deletion, so that it cannot be renamed or replaced while it is emptied, and deletes through that
// handle; POSIX works relative to open folders, links not followed. A link or junction is deleted
// itself, never what it points at, a link at `path` included. The attributes of a file with more
// than one name (a hard link, whose other names may lie outside) are never changed: on Windows
// such a file that is read-only stays, and the removal fails. Folders nested deeper than 64
// levels are left. True when nothing is left at `path` (a missing path included); false when
// something could not be removed (a file in use, say) or `path` is a drive's or the file system's
// root.
bool removeDirectoryTree(const std::wstring& path);

// One entry of a folder, as the folder's listing gives it.
struct DirectoryEntry {
  std::wstring name;
  bool directory = false;          // a real folder: never a link or junction to one
  bool link = false;               // a symbolic link, junction or other reparse point
  std::int64_t lastWrite100ns = 0; // last change, 100 ns units since 1970-01-01 00:00 UTC
};

// What forEachDirectoryEntry calls with each entry and the caller's `context`.
using DirectoryVisitor = void (*)(const DirectoryEntry& entry, void* context);

// Calls `visit` with each entry of the folder `path`, in the order of the listing ("." and ".."
// left out, and on POSIX the names that are no valid UTF-8). `visit` may remove the entry it is
// given. False when the folder cannot be listed, or its listing fails on the way.
bool forEachDirectoryEntry(const std::wstring& path, DirectoryVisitor visit, void* context);

// The same with `visit` any callable that takes a const DirectoryEntry&.
template <typename Visit> bool forEachDirectoryEntry(const std::wstring& path, Visit& visit) {
  return forEachDirectoryEntry(
      path,
      [](const DirectoryEntry& entry, void* context) { (*static_cast<Visit*>(context))(entry); },
      &visit);
}

// Opens the file at `path` for writing bytes (created, or truncated), not inherited by child
// processes; null on failure. The caller owns the stream (UniqueFile).
std::FILE* openFileForWriting(const std::wstring& path);

// Opens the file at `path` for appending bytes (created when missing; every write goes to its
// end), not inherited by child processes; null on failure. The caller owns the stream.
std::FILE* openFileForAppending(const std::wstring& path);

// The length in bytes of the file at `path`; -1 when it does not exist, is no file or cannot be
// queried.
std::int64_t fileSize(const std::wstring& path);

// Removes the folder at `path` when it is empty; true when it was removed.
bool removeEmptyDirectory(const std::wstring& path);

// Moves the file at `from` to `to`, replacing a file there; across volumes (file systems) as a
// copy, then a delete. Windows waits until the move is on the disk; POSIX copies beside `to` and
// renames the complete copy over it (a link at either name is never followed). True on success;
// on failure `from` is still there.
bool replaceFile(const std::wstring& from, const std::wstring& to);

// Opens the file at `path` for writing text (created, or truncated), not inherited by child
// processes: the Windows C runtime writes each "\n" as CR LF, the POSIX one writes it as it is.
// Null on failure; the caller owns the stream (UniqueFile).
std::FILE* openTextFileForWriting(const std::wstring& path);

// Opens the file at `path` for reading bytes, not inherited by child processes; null on failure.
// The caller owns the stream (UniqueFile).
std::FILE* openFileForReading(const std::wstring& path);

// The whole file at `path` as bytes in `bytes` (replaced), or only its first `maxBytes` bytes when
// it is longer (a caller that refuses longer files asks for one byte more than it takes, to tell
// them); false, with `bytes` empty, when the file does not open or a read fails.
bool readWholeFile(const std::wstring& path, std::string& bytes,
                   std::size_t maxBytes = static_cast<std::size_t>(-1));
