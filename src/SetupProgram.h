// The client setup program: the folder of its own it is downloaded to, and how it is run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How many folder names createSetupFolder draws before it gives up.
constexpr int kSetupFolderDraws = 16;

// Makes a new folder for one run's setup program in `parent` (the temporary folder): its name is
// drawn by `drawName` until one is free, at most kSetupFolderDraws times. A name that exists
// already (a folder, a file or a link that anyone put there) is never used: another is drawn. An
// empty name ends the drawing. Returns the new folder's path; empty when none could be made.
std::wstring createSetupFolder(const std::wstring& parent,
                               const std::function<std::wstring()>& drawName);

// A folder name that nobody can guess beforehand: "QuillmereSetup-" followed by 32 lower-case
// hexadecimal digits (128 bits) of the TLS library's cryptographic random generator; empty when
// the generator fails.
std::wstring randomSetupFolderName();

// True when `name` has the form randomSetupFolderName gives: "QuillmereSetup-" and 32 lower-case
// hexadecimal digits, nothing more.
bool isSetupFolderName(const std::wstring& name);

// How old a setup folder must be before a later run sweeps it away: a day, in 100 ns units.
constexpr std::int64_t kSetupFolderSweepAge = 24LL * 60 * 60 * 10000000;

// Removes the setup folders that earlier runs left in `parent` (the temporary folder) because
// something in them was still in use: the entries directly in `parent` that are real folders
// (never a link or junction, which are not touched), whose name isSetupFolderName, and whose last
// change lies before `before` (100 ns units since 1970-01-01 00:00 UTC). Each is removed with
// removeDirectoryTree, which never follows a link inside it, and logged: "Removed an old setup
// folder: " or "An old setup folder stays: " and its path. Nothing happens when `parent` cannot be
// listed.
void sweepSetupFolders(const std::wstring& parent, std::int64_t before);

// The setup program's path in `folder`: `folder` + the separator + "QuillmereLoginSetup.exe".
std::wstring setupProgramPath(const std::wstring& folder);

// `path` when a file exists there, else the empty string.
std::wstring localInstallerPath(const std::wstring& path);

// " /host=" + the progress window's handle as a signed decimal + " /msgId=" + the message number
// the setup reports its progress with (kSetupProgressMessage, 32774).
std::wstring windowHandleArguments();

// The command line of the setup at `path`: localInstallerPath(path) in quotation marks, one blank,
// then "/VERYSILENT /SUPPRESSMSGBOXES" when `silent`, " /startedFromQsl" and
// windowHandleArguments(). (The path is quoted: a temporary folder under a user name with a blank
// would otherwise start the wrong program or none.)
std::wstring installerCommandLine(const std::wstring& path, bool silent);
