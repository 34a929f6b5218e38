// The highest serial of a signed version document that this user's installer has accepted, per
// update channel: the floor below which a document is a rollback to an older one. Kept under
// HKEY_CURRENT_USER in the client's main key (RegistryKeys.h), value "VersionSerial." + the
// channel's name, as decimal digits.
#pragma once

#include <cstdint>
#include <string>

// The serial accepted before for `channelName` ("FINAL", ...); 0 when none is stored, or when
// the stored text is no decimal number of at most 64 bits (a damaged value lowers the floor to
// nothing rather than lock the user out for good).
std::uint64_t readAcceptedSerial(const std::string& channelName);

// Stores `serial` as the accepted serial of `channelName` unless a higher one is stored already;
// write failures are ignored (the floor then stays where it was).
void raiseAcceptedSerial(const std::string& channelName, std::uint64_t serial);
