// The public keys that the build pins for the version document's signature (cmake/VersionKeys.cmake
// makes their source from QM_VERSION_KEYS: the development keys by default).
#pragma once

#include <vector>

#include "update/VersionSignature.h"

// The pinned keys, in the build's order. Empty for a build that pins none: the installer then
// reads the version document unsigned, as before signing existed.
std::vector<VersionPublicKey> pinnedVersionKeys();
