// A folder of the installer's own below a folder that the system names (the user's local
// application data), reached through handles only, so that no link planted by another process
// turns a read, a write or a removal elsewhere. Each folder of the chain below the base is opened
// without following a link and refused when it is a link, a junction or anything but a real
// folder (natively also one of another user); the entries inside are reached through the held
// folder in the same way, and only regular files with one name (natively of the user's own) are
// read or written. Windows holds the chain's folders without sharing their deletion, so none of
// them can be renamed or replaced while the object lives; POSIX works relative to the held
// descriptors.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class OwnFolder {
public:
  // What an entry of the folder is, for inspect.
  enum class Kind {
    Missing, // nothing has the name
    File,    // a regular file with one name (natively of the user's own): ours to read and write
    Other,   // anything else: a link or junction, a folder, a FIFO, a device, a file with another
             // name elsewhere or of another user, or an entry that cannot be queried
  };

  // Holds nothing: valid() is false, every operation fails.
  OwnFolder() noexcept;
  ~OwnFolder();
  OwnFolder(OwnFolder&& other) noexcept;
  OwnFolder& operator=(OwnFolder&& other) noexcept;
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

  // Holds `base` (taken as the system names it, a link included) and below it the folders
  // `names`, one inside the other, creating each that is missing (the last one private to the
  // user: mode 0700, or the access list of createNewDirectory). With no `names` the base itself is
  // the folder. A link or junction found at one of the names from index `ownFrom` on (the folders
  // that only this program uses) is removed itself, never followed, and the folder made anew.
  // False, with nothing held and `why` saying which folder failed and how, when a folder is a link
  // (above `ownFrom`) or no folder, or cannot be made or opened.
  bool open(const std::wstring& base, const std::vector<std::wstring>& names, std::string& why,
            std::size_t ownFrom = static_cast<std::size_t>(-1));

  bool valid() const noexcept { return static_cast<bool>(handles_); }
  // The held folder's path (base and names joined); empty when nothing is held.
  const std::wstring& path() const noexcept { return path_; }
  // The path of the entry `name` of the held folder; empty when nothing is held.
  std::wstring entryPath(const std::wstring& name) const;

  // What the entry `name` is; for a File, `size` receives its length in bytes (else 0).
  Kind inspect(const std::wstring& name, std::uint64_t& size) const;

  // The regular file `name` (Kind::File) read into `bytes` (replaced): the whole file, or only its
  // first `maxBytes` bytes when it is longer. False, with `bytes` empty, for any other entry or a
  // failed read. Never waits on a FIFO or a device.
  bool read(const std::wstring& name, std::string& bytes, std::size_t maxBytes) const;

  // Opens `name` for writing bytes, not inherited by child processes: created when missing (for
  // the user alone), emptied unless `append`, where every write goes to its end. Null, with `why`
  // set when given, when the entry is anything but a regular file of Kind::File or cannot be
  // opened or created. The caller owns the stream (UniqueFile).
  std::FILE* openForWriting(const std::wstring& name, bool append,
                            std::string* why = nullptr) const;

  // Removes the entry `name` itself: a link or junction, never what it points at; a folder with
  // everything in it, by removeDirectoryTree's rules. True when nothing is left at the name.
  bool remove(const std::wstring& name) const;

  // Renames the entry `from` to `to` inside the folder, replacing what `to` names. True on
  // success.
  bool rename(const std::wstring& from, const std::wstring& to) const;

  // Moves the regular file `name` (Kind::File) out of the folder to the path `target` in a folder
  // of the user's own, replacing a file there. The moved file gets the access of a file made in a
  // private folder: for the user alone natively (mode 0600), the access list of
  // createNewDirectory on Windows. Across file systems (volumes) it is copied, then removed here.
  // False, with `name` still in place, when it is no regular file or the move fails.
  bool moveOut(const std::wstring& name, const std::wstring& target) const;

  // The names of the folder's entries ("." and ".." left out); empty when it cannot be listed.
  std::vector<std::wstring> names() const;

  // Lets go of the chain, removing its folders from the innermost up as long as each is empty
  // (the base always stays). Nothing is held afterwards.
  void releaseRemovingEmpty();

  // Lets go of the chain without removing anything.
  void release() noexcept;

  struct Handles;

private:
  struct HandlesDeleter {
    void operator()(Handles* handles) const noexcept;
  };
  std::unique_ptr<Handles, HandlesDeleter> handles_;
  std::wstring path_;
};
