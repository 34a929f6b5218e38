// The installer's own folders under the user's local application data: its kept download and its
// events journal each have one below "Quillworks\QuillmereInstaller".
#pragma once

#include <string>

#include "utils/OwnFolder.h"

// Holds "Quillworks\QuillmereInstaller\<name>" under the user's local application data (natively
// the XDG data folder), made where missing. A link or junction at "QuillmereInstaller" or
// `name` (the installer's alone) is removed itself and the folder made anew; "Quillworks" may be
// the client's and is refused when it is one. Holds nothing, with `why` saying why, when there is
// no such data folder or a folder cannot be had.
OwnFolder installerDataFolder(const wchar_t* name, std::string& why);
