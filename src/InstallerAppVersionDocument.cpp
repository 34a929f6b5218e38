#include "InstallerApp.h"

#include <vector>

#include "InstallerDownload.h"
#include "config/AcceptedSerial.h"
#include "log/Log.h"
#include "ui/MessageKeys.h"
#include "ui/ProgressWindow.h"
#include "update/ClientVersionDocument.h"
#include "update/PinnedVersionKeys.h"
#include "update/VersionDocumentTrust.h"
#include "utils/Clock.h"
#include "utils/Files.h"
#include "utils/Paths.h"

namespace {

// Logs why the version document is not believed and throws "RemoteVersionInfoValidationError".
[[noreturn]] void refuseDocument(const std::string& reason) {
  QM_LOG("Version document refused: " + reason);
  raiseError(MessageKeys::RemoteVersionInfoValidationError);
}

// Downloads the signature file of the document at `documentPath` beside it, reads both files,
// deletes the signature file and checks them with the pinned `keys`. Returns the document's
// bytes, the very bytes that were verified (the caller deletes the document once it has read
// it); throws "RemoteVersionInfoValidationError" (logged), with both files deleted, when the
// signature file cannot be had or a check fails.
std::string readSignedDocument(const std::wstring& documentPath, UpdateChannel channel,
                               const std::vector<VersionPublicKey>& keys) {
  const std::wstring signaturePath = documentPath + kVersionSignatureSuffix;
  std::string failure;
  try {
    downloadFile(L"clientversioninfosig", versionSignatureUrl(channel), signaturePath,
                 ProgressCallback(), kVersionFileMaxBytes);
  } catch (const DownloadRefused&) {
    failure = "the signature file is larger than 64 KiB";
  } catch (const std::runtime_error& error) {
    failure = std::string("its signature file could not be downloaded (") + error.what() + ")";
  }
  std::string document, signature;
  if (failure.empty() &&
      // One byte past the limit tells a file that is too large.
      (!readWholeFile(documentPath, document, kVersionFileMaxBytes + 1) ||
       !readWholeFile(signaturePath, signature, kVersionFileMaxBytes + 1))) {
    failure = "the downloaded files could not be read";
  }
  deleteFile(signaturePath);
  if (failure.empty()) {
    failure = checkVersionFiles(document, signature, keys);
  }
  if (!failure.empty()) {
    deleteFile(documentPath);
    refuseDocument(failure);
  }
  return document;
}

// Checks what a signed document says against the channel, the clock and the serial this user
// accepted before, and raises that serial to the document's. Throws
// "RemoteVersionInfoValidationError" (logged) when a check fails.
void acceptSignedClaims(const ClientVersionInfo& info, UpdateChannel channel) {
  const std::string name = updateChannelName(channel);
  const std::string failure =
      checkVersionClaims(info, name, systemTime100ns() / 10000000, readAcceptedSerial(name));
  if (!failure.empty()) {
    refuseDocument(failure);
  }
  raiseAcceptedSerial(name, *info.serial);
  QM_LOG("Version document signature verified, serial " + std::to_string(*info.serial));
}

// Downloads the channel's version document into `folder`, reads it and deletes it. With keys
// pinned, its signature file too, and the document is believed only after the checks of
// VersionDocumentTrust.h. Throws what the download throws (std::runtime_error "ConnectionError"
// or "DownloadFailed"), "RemoteVersionInfoValidationError" and what the reading throws; after a
// failed reading the local document is not deleted.
ClientVersionInfo fetchClientVersionInfo(const std::wstring& folder, UpdateChannel channel) {
  const std::wstring localPath = folder + kVersionDocumentName;
  // No more than the largest document is ever written, whatever the server sends.
  try {
    downloadFile(L"clientversioninfo", versionDocumentUrl(channel), localPath, ProgressCallback(),
                 kVersionFileMaxBytes);
  } catch (const DownloadRefused&) {
    deleteFile(localPath);
    refuseDocument("the document is larger than 64 KiB");
  }
  const std::vector<VersionPublicKey> keys = pinnedVersionKeys();
  if (keys.empty()) {
    ClientVersionInfo info = parseClientVersionInfo(localPath, channel);
    deleteFile(localPath);
    return info;
  }
  const std::string document = readSignedDocument(localPath, channel, keys);
  ClientVersionInfo info = parseVersionDocument(document, updateChannelBaseUrl(channel));
  deleteFile(localPath);
  acceptSignedClaims(info, channel);
  return info;
}

} // namespace

void InstallerApp::downloadRemoteVersionInfo() {
  QM_LOG("Downloading remote version info");
  setStatusText(MessageKeys::CheckingForUpdates);
  try {
    clientVersionInfo = fetchClientVersionInfo(temporaryFolder(), updateChannel);
  } catch (const DownloadFailure& failure) {
    failureCause = failure.curlResult;
    throw;
  }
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
