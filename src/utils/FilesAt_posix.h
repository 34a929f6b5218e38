// The POSIX file operations that work relative to an open folder, shared by the files' stand-ins
// (Files_posix.cpp) and the installer's own folders (OwnFolder_posix.cpp).
#pragma once

// Removes the entry `name` of the open folder `folder`: a file or a link itself (never what it
// points at); a real folder is opened without following a link and emptied first, at most 64
// levels deep (`depth` is the level of `folder`, 0 at the top). True when nothing is left there.
bool removeEntryAt(int folder, const char* name, int depth = 0);

// Copies every byte from the descriptor `from` (read from its start) to the descriptor `to`
// (written at its position), retrying interrupted calls. False when a read or a write fails; `to`
// then holds part of the bytes.
bool copyDescriptorBytes(int from, int to);
