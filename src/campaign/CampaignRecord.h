// The campaign record of the download tag: the tag text, hexadecimal digits that spell the JSON
// object whose string members name the game, locale, analytics client and campaign injection.
// Pure functions and constants, apart from the step that uses them.
//
// The campaign's way through the run: InstallerAppCampaign.cpp reads the tag and fills the
// record; GoogleClientId.h stores its analytics client id; EventDispatcherEvents.cpp reports it
// (the "STUB_INSTALLER_STARTED" event); InstallerAppClientLaunch.cpp opens the client with its
// game and the region code of the locale (LocalizationUtils' clientRegionCode).
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

// The most tag text the installer reads, in bytes (without the terminating zero).
constexpr std::size_t kMaxEmbeddedTextBytes = 8205;

// The values of the campaign event when no usable tag was found.
inline constexpr const char* kEmbeddedInfoPlaceholder = "--none--";

// The bytes that `text` spells as hexadecimal digits, two per byte, high digit first; "0"-"9",
// "a"-"f" and "A"-"F" count. A last unpaired digit is ignored. Empty for the empty text and for
// a text holding any character that is no hexadecimal digit (the tag is then undecodable).
std::string hexDecode(const std::string& text);

// Copies the member `name` of `record` into `field` when the record is an object holding it as a
// string (UTF-8, as the JSON parser checked it); leaves `field` as it is otherwise. Never throws.
void readCampaignMember(const nlohmann::json& record, const char* name, std::string& field);
