#include "config/InstallerDataFolder.h"

#include "config/ProductNames.h"
#include "utils/Paths.h"

OwnFolder installerDataFolder(const wchar_t* name, std::string& why) {
  OwnFolder folder;
  const std::wstring base = localAppDataDirectory();
  if (base.empty()) {
    why = "there is no local application data folder";
    return folder;
  }
  folder.open(base, {kCompanyName, L"QuillmereInstaller", name}, why, 1);
  return folder;
}
