#include "InstallerApp.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  std::string gameId, gameLocale;
  std::wstring url;
};

void expectUrls(const std::vector<UrlCase>& cases) {
  InstallerApp app;
  for (const UrlCase& c : cases) {
    app.gameId = c.gameId;
    app.gameLocale = c.gameLocale;
    EXPECT_EQ(app.clientStartUrl(), c.url) << c.gameId << " " << c.gameLocale;
  }
}

TEST(ClientLaunch, StartUrlFromTheCampaign) {
  expectUrls({
      {"", "", L"qmclient://start"},
      {"", "deu_deu", L"qmclient://start"},
      {"123", "deu_deu", L"qmclient://game-login?game=123&region=de-DE"},
      {"123", "DE_de", L"qmclient://game-login?game=123&region=de-DE"},
      {"123", "", L"qmclient://game-login?game=123"},
      {"123", "prt_por", L"qmclient://game-login?game=123&region=pt_PT"},
      {"123", "Xx_Yy", L"qmclient://game-login?game=123&region=Xx_Yy"},
      {"a-b.c_d~9", "", L"qmclient://game-login?game=a-b.c_d~9"},
  });
}

// The tag lies outside the signature: anyone can re-tag a signed installer. Its values are
// percent-encoded, so they can add no parameter to the URL and no argument to the command line
// of the client's URL handler ("client.exe" "%1").
TEST(ClientLaunch, CampaignTextIsPercentEncoded) {
  expectUrls({
      {"123\" --evil \"x&y=z#w", "xx_yy&a=b c",
       L"qmclient://game-login?game=123%22%20--evil%20%22x%26y%3Dz%23w&region=xx_yy%26a%3Db%20c"},
      {"\"", "\"", L"qmclient://game-login?game=%22&region=%22"},
      {" ", " ", L"qmclient://game-login?game=%20&region=%20"},
      {"&", "&", L"qmclient://game-login?game=%26&region=%26"},
      {"#", "#", L"qmclient://game-login?game=%23&region=%23"},
      {"%", "%41", L"qmclient://game-login?game=%25&region=%2541"},
      {"/", "/", L"qmclient://game-login?game=%2F&region=%2F"},
      {"?", "?", L"qmclient://game-login?game=%3F&region=%3F"},
      {"\xC3\xA4", "\xC3\xA4", L"qmclient://game-login?game=%C3%A4&region=%C3%A4"},
      {"+=;:@", "\\\t\n", L"qmclient://game-login?game=%2B%3D%3B%3A%40&region=%5C%09%0A"},
      {"123", "", L"qmclient://game-login?game=123"},
      {"", "a&b", L"qmclient://start"},
  });
}

} // namespace
