// The client version document of an update channel: the current client's version and the URL of
// its full setup program, read from the document's text (ClientVersionDocument.h says where the
// document lives).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ClientVersionInfo {
  // The document's "version" split at every "." (all pieces kept, empty ones too).
  std::vector<std::string> version;
  // The document's "full"."url", resolved against the channel's base URL.
  std::wstring url;
  // The document's "full"."mirrors": further addresses of the same setup, tried in this order
  // after `url` (each an absolute http or https URL); empty when the document lists none.
  std::vector<std::wstring> mirrors;
  // The setup's length in bytes ("full"."size"); -1 when the document does not say.
  std::int64_t fullSize = -1;
  // The setup's SHA-256 digest ("full"."sha256") as 64 lowercase hexadecimal digits; empty when
  // the document does not say.
  std::string fullSha256;
  // The members a signed document carries (VersionDocumentTrust.h checks them); each is empty
  // when the document lacks it or has it of another type, which never fails the reading.
  std::string channel;                 // "channel": the update channel's name
  std::optional<std::uint64_t> serial; // "serial": a non-negative integer, raised by every document
  std::string expires;                 // "expires": an RFC 3339 time, as written
};

// The pieces joined with "." (the empty text for none): the "version" value again.
std::string joinVersion(const std::vector<std::string>& version);

// `url` resolved against `base`, by these rules in order: an http or https URL (any letter case)
// stays as it is; "//host/..." takes the scheme of `base`; "/path" takes the origin of `base`;
// anything else is appended to `base` as a folder, with one "/" between. Throws
// std::out_of_range("invalid string position") for an empty `url`.
std::wstring resolveUrl(const std::wstring& url, const std::wstring& base);

// Reads a version document (UTF-8 JSON, one object with "version" and "full"."url" strings) and
// resolves its setup URL against `baseUrl`. Throws the JSON library's errors (nlohmann::json
// exceptions) for a text that is no JSON, a missing member or one of another type, and
// std::out_of_range for an empty "url"; none of them is a std::runtime_error. "full" may also say
// the setup's "size" (a whole number of bytes below 2^62) and "sha256" (64 hexadecimal digits, any
// letter case); either, when present in another form, throws std::invalid_argument. "full" may
// also list "mirrors": an array of at most 8 absolute http or https URLs of at most 2,048
// printable ASCII characters each; any other form (another type, more addresses, another scheme,
// a relative or empty address) throws std::invalid_argument as well.
ClientVersionInfo parseVersionDocument(const std::string& document, const std::wstring& baseUrl);
