// Reading JSON text into the JSON library's values.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// `text` parsed as one JSON value (strict: nothing but white space after it). Throws the library's
// nlohmann::json::parse_error for anything else, as nlohmann::json::parse does. Built on the
// library's SAX interface with its document builder alone: nlohmann::json::parse also compiles a
// second builder, for filter callbacks, which the installer never passes (some 6 KB of program).
nlohmann::json parseJson(const std::string& text);
