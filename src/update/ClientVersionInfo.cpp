#include "update/ClientVersionInfo.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "utils/JsonParse.h"
#include "utils/StringUtils.h"
#include "utils/TextConversion.h"

namespace {

// `base` up to, not including, the first "/" after its "://" (or after its start, without one).
std::wstring originOf(const std::wstring& base) {
  const std::size_t scheme = base.find(L"://");
  const std::size_t path = base.find(L'/', scheme == std::wstring::npos ? 0 : scheme + 3);
  return path == std::wstring::npos ? base : base.substr(0, path);
}

// Whether `url` begins with "http://" or "https://" in any letter case and holds no line
// terminator after that (what the pattern "^https?://.*" matches, ECMAScript's "." taking no line
// terminator). Compared by hand: a regular expression would bring the locale machinery along.
bool isHttpUrl(const std::wstring& url) {
  std::size_t at = 0;
  for (const wchar_t expected : std::wstring(L"http")) {
    if (at >= url.size() || (url[at] | 0x20) != expected) {
      return false;
    }
    ++at;
  }
  if (at < url.size() && (url[at] | 0x20) == L's') {
    ++at;
  }
  if (url.compare(at, 3, L"://") != 0) {
    return false;
  }
  return url.find_first_of(L"\n\r\u2028\u2029", at + 3) == std::wstring::npos;
}

// Reads the setup's optional "size" and "sha256" of the document's "full" into `info`.
void readWholeFileChecks(const nlohmann::json& full, ClientVersionInfo& info) {
  if (full.contains("size")) {
    const nlohmann::json& size = full["size"];
    if (!size.is_number_unsigned() || size.get<std::uint64_t>() >= (std::uint64_t{1} << 62)) {
      throw std::invalid_argument("the setup's \"size\" is no length");
    }
    info.fullSize = size.get<std::int64_t>();
  }
  if (full.contains("sha256")) {
    const nlohmann::json& digest = full["sha256"];
    if (!digest.is_string() || digest.get<std::string>().size() != 64) {
      throw std::invalid_argument("the setup's \"sha256\" is no SHA-256 digest");
    }
    info.fullSha256 = toLowerCase(digest.get<std::string>());
    for (const char c : info.fullSha256) {
      if (hexDigitValue(c) < 0) {
        throw std::invalid_argument("the setup's \"sha256\" is no SHA-256 digest");
      }
    }
  }
}

// Whether `url` may be a mirror's address: an absolute http or https URL with a host, of at most
// 2,048 printable ASCII characters (no blank, no control character).
bool isMirrorAddress(const std::string& url) {
  if (url.empty() || url.size() > 2048) {
    return false;
  }
  for (const char c : url) {
    if (c <= 0x20 || c >= 0x7f) {
      return false;
    }
  }
  const std::wstring wide(url.begin(), url.end());
  const std::size_t host = wide.find(L"://");
  return isHttpUrl(wide) && host + 3 < wide.size() && wide[host + 3] != L'/';
}

// Reads the setup's optional "mirrors" of the document's "full" into `info`.
void readMirrors(const nlohmann::json& full, ClientVersionInfo& info) {
  if (!full.contains("mirrors")) {
    return;
  }
  const nlohmann::json& mirrors = full["mirrors"];
  if (!mirrors.is_array() || mirrors.size() > 8) {
    throw std::invalid_argument("the setup's \"mirrors\" is no list of at most 8 addresses");
  }
  for (const nlohmann::json& mirror : mirrors) {
    if (!mirror.is_string() || !isMirrorAddress(mirror.get<std::string>())) {
      throw std::invalid_argument("a mirror of the setup is no http or https address");
    }
    const std::string& url = mirror.get_ref<const std::string&>();
    info.mirrors.emplace_back(url.begin(), url.end());
  }
}

// The signed document's members, each only when it has its type.
void readSignedMembers(const nlohmann::json& json, ClientVersionInfo& info) {
  const auto channel = json.find("channel");
  if (channel != json.end() && channel->is_string()) {
    info.channel = channel->get<std::string>();
  }
  const auto serial = json.find("serial");
  if (serial != json.end() && serial->is_number_unsigned()) {
    info.serial = serial->get<std::uint64_t>();
  }
  const auto expires = json.find("expires");
  if (expires != json.end() && expires->is_string()) {
    info.expires = expires->get<std::string>();
  }
}

} // namespace

std::string joinVersion(const std::vector<std::string>& version) {
  return joinStrings(version, ".");
}

std::wstring resolveUrl(const std::wstring& url, const std::wstring& base) {
  // Compared by hand, not by a regular expression: the library's matcher also recurses once per
  // character and would overflow the stack on a long URL from the server.
  if (isHttpUrl(url)) {
    return url;
  }
  if (url.compare(0, 2, L"//") == 0) {
    const std::size_t colon = base.find(L':');
    return (colon == std::wstring::npos ? std::wstring() : base.substr(0, colon)) + L":" + url;
  }
  if (url.empty()) {
    throw std::out_of_range("invalid string position");
  }
  if (url.front() == L'/') {
    return originOf(base) + url;
  }
  const bool slash = base.empty() || base.back() == L'/';
  return base + (slash ? L"" : L"/") + url;
}

ClientVersionInfo parseVersionDocument(const std::string& document, const std::wstring& baseUrl) {
  const nlohmann::json json = parseJson(document);
  ClientVersionInfo info;
  // "version" is read before "full", so a document lacking both fails on "version".
  info.version = splitString(json.at("version").get<std::string>(), ".");
  info.url = resolveUrl(toUtf16(json.at("full").at("url").get<std::string>()), baseUrl);
  readWholeFileChecks(json["full"], info);
  readMirrors(json["full"], info);
  readSignedMembers(json, info);
  return info;
}
