// Which key paths the registry functions take.
#pragma once

#include <string>

// Whether `keyPath` names a key below a root: one or more names joined by single backslashes,
// none empty (no leading, doubled or trailing backslash). Windows refuses such a path
// (ERROR_BAD_PATHNAME) in some versions and quietly takes it in others, Wine alike by bitness; the
// registry functions refuse it on every platform, before asking the system.
bool isValidRegistryKeyPath(const std::wstring& keyPath);
