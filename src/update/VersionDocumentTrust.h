// Whether a fetched version document may be believed: the checks that a document and its
// detached signature pass before the installer acts on what the document says. They stop a
// foreign document, an older signed one (rollback), one served long after it should have been
// replaced (freeze) and one of another update channel. InstallerAppVersionDocument.cpp runs them
// in this order: checkVersionFiles, then (after reading the document) checkVersionClaims.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "update/ClientVersionInfo.h"
#include "update/VersionSignature.h"

// The most bytes a version document or its signature file may have.
inline constexpr std::size_t kVersionFileMaxBytes = 64 * 1024;
// How far the user's clock may be behind the maker's: a document counts as expired only this
// long after its "expires" time.
inline constexpr std::int64_t kClockAllowanceSeconds = 24 * 60 * 60;

// The sizes of both files (at most kVersionFileMaxBytes each), then the signature of `document`
// under the `pinned` keys. Empty when both pass; otherwise the reason in words, for the log.
std::string checkVersionFiles(const std::string& document, const std::string& signatureFile,
                              const std::vector<VersionPublicKey>& pinned);

// What a signed document says, in this order: its "channel" is `channelName`; its "expires" is an
// RFC 3339 time that `nowSeconds` (seconds since 1970 UTC) has not passed by more than
// kClockAllowanceSeconds; its "serial" is not below `acceptedSerial`, the highest this user has
// accepted for the channel. Empty when all hold; otherwise the reason in words, for the log. A
// member that is missing or of another type fails its check.
std::string checkVersionClaims(const ClientVersionInfo& info, const std::string& channelName,
                               std::int64_t nowSeconds, std::uint64_t acceptedSerial);
