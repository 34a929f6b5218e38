#include "InstallerApp.h"

#include "log/Log.h"
#include "ui/LocalizationUtils.h"
#include "utils/Process.h"
#include "utils/StringUtils.h"
#include "utils/TextConversion.h"

void InstallerApp::startClient() {
  const std::wstring url = clientStartUrl();
  QM_LOG(L"Starting client: " + url);
  shellOpen(url);
}

std::wstring InstallerApp::clientStartUrl() const {
  if (gameId.empty()) {
    return L"qmclient://start";
  }
  // The tag lies outside the program's signature, so anyone can re-tag a signed copy: its values
  // are percent-encoded, so that they can add neither a parameter to the URL nor an argument to
  // the command line of the client's URL handler. A numeric game and a known locale's region
  // code stay as they are.
  std::wstring url = L"qmclient://game-login?game=" + toUtf16(percentEncode(gameId));
  if (!gameLocale.empty()) {
    const std::wstring region = LocalizationUtils::clientRegionCode(toUtf16(gameLocale));
    url += L"&region=" + toUtf16(percentEncode(toUtf8(region)));
  }
  return url;
}
