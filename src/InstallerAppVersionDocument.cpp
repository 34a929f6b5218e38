#include "InstallerApp.h"

#include "InstallerDownload.h"
#include "log/Log.h"
#include "ui/MessageKeys.h"
#include "ui/ProgressWindow.h"
#include "update/ClientVersionDocument.h"
#include "utils/Files.h"
#include "utils/Paths.h"

namespace {

// Downloads the channel's version document into `folder`, reads it and deletes it. Throws what
// the download throws (std::runtime_error "ConnectionError" or "DownloadFailed") and what the
// reading throws; after a failure the local file is not deleted.
ClientVersionInfo fetchClientVersionInfo(const std::wstring& folder, UpdateChannel channel) {
  const std::wstring localPath = folder + kVersionDocumentName;
  downloadFile(L"clientversioninfo", versionDocumentUrl(channel), localPath, ProgressCallback());
  ClientVersionInfo info = parseClientVersionInfo(localPath, channel);
  deleteFile(localPath);
  return info;
}

} // namespace

void InstallerApp::downloadRemoteVersionInfo() {
  QM_LOG("Downloading remote version info");
  setStatusText(MessageKeys::CheckingForUpdates);
  clientVersionInfo = fetchClientVersionInfo(temporaryFolder(), updateChannel);
  QM_LOG("Remote version: " + joinVersion(clientVersionInfo.version));
  validateRemoteVersionInfo();
  setStatusText(MessageKeys::ConfigurationFetched);
}

void InstallerApp::validateRemoteVersionInfo() {
  QM_LOG("Validating remote version info");
  if (clientVersionInfo.url.empty()) {
    raiseError(MessageKeys::RemoteVersionInfoValidationError);
  }
}

std::wstring InstallerApp::temporaryFolder() {
  const std::wstring folder = tempDirectory();
  if (!isAbsolutePath(folder)) {
    QM_LOG(L"The temporary folder is no full path: " + folder);
    raiseError(MessageKeys::DownloadFailed);
  }
  return folder;
}
