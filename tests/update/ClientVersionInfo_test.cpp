#include "update/ClientVersionInfo.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

const std::wstring kBase = L"http://download.example/zell/final-ms3";

TEST(ResolveUrl, FourFormsAgainstTheChannelBase) {
  const struct {
    std::wstring url, base, resolved;
  } cases[] = {
      {L"https://cdn.example/x/a.exe", kBase, L"https://cdn.example/x/a.exe"},
      {L"HTTPS://CDN.example/a.exe", kBase, L"HTTPS://CDN.example/a.exe"},
      {L"Http://cdn.example/a.exe", kBase, L"Http://cdn.example/a.exe"},
      {L"//cdn.example/a.exe", kBase, L"http://cdn.example/a.exe"},
      {L"/dl/a.exe", kBase, L"http://download.example/dl/a.exe"},
      {L"a.exe", kBase, L"http://download.example/zell/final-ms3/a.exe"},
      // Only http and https count as absolute.
      {L"ftp://cdn.example/a.exe", kBase,
       L"http://download.example/zell/final-ms3/ftp://cdn.example/a.exe"},
      {L"a.exe", L"http://download.example/zell/", L"http://download.example/zell/a.exe"},
      {L"a.exe", L"", L"a.exe"},
      // Bases without a scheme, a path or a colon.
      {L"/x", L"http://host.example", L"http://host.example/x"},
      {L"/x", L"host.example/base", L"host.example/x"},
      {L"//g/a", L"nocolon",
       L":"
       L"//g/a"},
      {L"/", kBase, L"http://download.example/"},
      // Absolute means the whole of "^https?://.*": no line terminator after the scheme, and
      // the scheme exactly (ECMAScript's "." takes neither CR, LF, U+2028 nor U+2029).
      {L"http://a.example/\nb", kBase, kBase + L"/http://a.example/\nb"},
      {L"https://a.example/\u2028", kBase, kBase + L"/https://a.example/\u2028"},
      {L"HtTpS://", kBase, L"HtTpS://"},
      {L"httpss://a.example/", kBase, kBase + L"/httpss://a.example/"},
      {L"http:/a.example/", kBase, kBase + L"/http:/a.example/"},
      {L"http", kBase, kBase + L"/http"},
      {L" http://a.example/", kBase, kBase + L"/ http://a.example/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolveUrl(c.url, c.base), c.resolved) << c.url.size();
  }
}

// Found by fuzzing: the absolute form was once matched by a regular expression, whose matcher
// recursed once per character and overflowed the stack on a long URL.
TEST(ResolveUrl, ALongUrlFromTheServerIsResolvedLikeAShortOne) {
  const std::wstring path(1000000, L'a');
  EXPECT_EQ(resolveUrl(L"hTTp://cdn.example/" + path, kBase), L"hTTp://cdn.example/" + path);
  EXPECT_EQ(resolveUrl(path, kBase), kBase + L"/" + path);
  // A line end after a long path is found as it is after a short one.
  EXPECT_EQ(resolveUrl(L"https://cdn.example/" + path + L"\n", kBase),
            kBase + L"/https://cdn.example/" + path + L"\n");
}

TEST(ResolveUrl, AnEmptyValueIsAnOutOfRangeError) {
  EXPECT_THROW(resolveUrl(L"", kBase), std::out_of_range);
}

ClientVersionInfo parse(const std::string& text) { return parseVersionDocument(text, kBase); }

TEST(VersionDocument, ReadsTheVersionAndResolvesTheSetupUrl) {
  const ClientVersionInfo info =
      parse(R"({"version": "2.10.0", "full": {"url": "setup.exe", "size": 5}, "delta": {}})");
  EXPECT_EQ(info.version, (std::vector<std::string>{"2", "10", "0"}));
  EXPECT_EQ(joinVersion(info.version), "2.10.0");
  EXPECT_EQ(info.url, kBase + L"/setup.exe");
  EXPECT_EQ(parse(R"({"version": "7", "full": {"url": "a"}})").version,
            std::vector<std::string>{"7"});
  const ClientVersionInfo empty = parse(R"({"version": "", "full": {"url": "a"}})");
  EXPECT_EQ(empty.version, std::vector<std::string>{""});
  EXPECT_EQ(joinVersion(empty.version), "");
  EXPECT_EQ(joinVersion({}), "");
}

TEST(VersionDocument, ReadsTheSignedMembersOnlyWithTheirTypes) {
  const ClientVersionInfo info = parse(R"({"version": "2", "full": {"url": "a"}, "channel": "BETA",
      "serial": 18446744073709551615, "expires": "2026-12-20T00:00:00Z"})");
  EXPECT_EQ(info.channel, "BETA");
  EXPECT_EQ(info.serial, std::optional<std::uint64_t>(UINT64_MAX));
  EXPECT_EQ(info.expires, "2026-12-20T00:00:00Z");
  // Another type, a negative, fractional or too large serial: as if absent, and no failure.
  for (const char* members : {R"("channel": 1, "serial": -1, "expires": 5)",
                              R"("channel": null, "serial": 1.5, "expires": [])",
                              R"("channel": {}, "serial": "3", "expires": true)",
                              R"("serial": 18446744073709551616)", R"("serial": 2e3)"}) {
    const ClientVersionInfo other =
        parse(std::string(R"({"version": "2", "full": {"url": "a"}, )") + members + "}");
    EXPECT_EQ(other.channel, "") << members;
    EXPECT_FALSE(other.serial) << members;
    EXPECT_EQ(other.expires, "") << members;
  }
  EXPECT_EQ(parse(R"({"version": "2", "full": {"url": "a"}, "serial": 0})").serial,
            std::optional<std::uint64_t>(0));
}

TEST(VersionDocument, MalformedDocumentsRaiseTheJsonLibrarysErrors) {
  const std::string documents[] = {
      "",
      "this is not json",
      R"({"version": "2.10.0"})",
      R"({"full": {"url": "a"}})",
      R"({"version": 2, "full": {"url": "a"}})",
      R"({"version": "2", "full": "a"})",
      R"({"version": "2", "full": {"url": 5}})",
      R"({"version": "2", "full": {}})",
      R"(["version", "full"])",
      R"({"version": "2", "full": {"url": "a"})",
  };
  for (const std::string& document : documents) {
    try {
      parse(document);
      ADD_FAILURE() << "accepted " << document;
    } catch (const std::runtime_error& error) {
      ADD_FAILURE() << "a runtime error would carry no MessageKey: " << error.what();
    } catch (const nlohmann::json::exception&) {
    }
  }
  // An empty setup URL is an out-of-range error, no runtime error either.
  EXPECT_THROW(parse(R"({"version": "2", "full": {"url": ""}})"), std::out_of_range);
}

// The setup's length and digest are read where the document says them; either in another form
// is refused (never a runtime error, which would carry a MessageKey), an absent one left unset.
TEST(VersionDocument, TheSetupsLengthAndDigestAreReadStrictly) {
  const std::string digest(64, 'a');
  const ClientVersionInfo both =
      parse(R"({"version": "2", "full": {"url": "a", "size": 67108864, "sha256": ")" +
            std::string(32, 'A') + std::string(32, '0') + R"("}})");
  EXPECT_EQ(both.fullSize, 67108864);
  EXPECT_EQ(both.fullSha256, std::string(32, 'a') + std::string(32, '0'));
  const ClientVersionInfo none = parse(R"({"version": "2", "full": {"url": "a"}})");
  EXPECT_EQ(none.fullSize, -1);
  EXPECT_EQ(none.fullSha256, "");
  EXPECT_EQ(parse(R"({"version": "2", "full": {"url": "a", "size": 0}})").fullSize, 0);
  const std::string refused[] = {
      R"("size": -1)",
      R"("size": 1.5)",
      R"("size": "5")",
      R"("size": null)",
      R"("size": 4611686018427387904)",
      R"("sha256": 5)",
      R"("sha256": ")" + digest.substr(1) + R"(")",
      R"("sha256": ")" + digest + R"(0")",
      R"("sha256": ")" + digest.substr(1) + R"(g")",
      R"("sha256": ")" + digest.substr(2) + R"( a")",
  };
  for (const std::string& member : refused) {
    EXPECT_THROW(parse(R"({"version": "2", "full": {"url": "a", )" + member + "}}"),
                 std::invalid_argument)
        << member;
  }
}

// The mirrors are read strictly: at most eight absolute http or https addresses, in the document's
// order; any other list makes the document malformed, and a document without one has none.
TEST(VersionDocument, TheMirrorsAreReadStrictly) {
  const ClientVersionInfo listed = parse(
      R"({"version": "2", "full": {"url": "a", "mirrors": ["https://m1.example/s.exe",)"
      R"( "HTTP://m2.example:8080/p/s.exe?x=1"]}})");
  EXPECT_EQ(listed.mirrors, (std::vector<std::wstring>{L"https://m1.example/s.exe",
                                                       L"HTTP://m2.example:8080/p/s.exe?x=1"}));
  EXPECT_TRUE(parse(R"({"version": "2", "full": {"url": "a"}})").mirrors.empty());
  EXPECT_TRUE(parse(R"({"version": "2", "full": {"url": "a", "mirrors": []}})").mirrors.empty());
  std::string eight = R"("mirrors": [)";
  for (int i = 0; i < 8; ++i) {
    eight += std::string(i ? "," : "") + R"("http://m.example/)" + std::to_string(i) + R"(")";
  }
  EXPECT_EQ(parse(R"({"version": "2", "full": {"url": "a", )" + eight + "]}}").mirrors.size(), 8u);
  const std::string refused[] = {
      R"("mirrors": "http://m.example/s")",
      R"("mirrors": {"a": "http://m.example/s"})",
      R"("mirrors": [5])",
      R"("mirrors": [null])",
      R"("mirrors": ["ftp://m.example/s"])",
      R"("mirrors": ["file:///C:/s.exe"])",
      R"("mirrors": ["/relative/s.exe"])",
      R"("mirrors": ["s.exe"])",
      R"("mirrors": [""])",
      R"("mirrors": ["http:///s.exe"])",
      R"("mirrors": ["http://m.example/a b"])",
      R"("mirrors": ["http://m.example/\n"])",
      R"("mirrors": ["http://m.example/é"])",
      R"("mirrors": [")" + std::string("http://m.example/") + std::string(2032, 'x') + R"("])",
      eight + R"(,"http://m.example/9"])",
  };
  for (const std::string& member : refused) {
    EXPECT_THROW(parse(R"({"version": "2", "full": {"url": "a", )" + member + "}}"),
                 std::invalid_argument)
        << member;
  }
  // 2,048 characters are still an address.
  const std::string longest = "http://m.example/" + std::string(2048 - 17, 'x');
  EXPECT_EQ(parse(R"({"version": "2", "full": {"url": "a", "mirrors": [")" + longest + R"("]}})")
                .mirrors.size(),
            1u);
}

} // namespace
