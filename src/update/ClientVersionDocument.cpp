#include "update/ClientVersionDocument.h"

#include "utils/Files.h"
#include "utils/TextConversion.h"

std::wstring versionDocumentUrl(UpdateChannel channel) {
  return updateChannelBaseUrl(channel) + L"/" + kVersionDocumentName;
}

std::wstring versionSignatureUrl(UpdateChannel channel) {
  return versionDocumentUrl(channel) + kVersionSignatureSuffix;
}

ClientVersionInfo parseClientVersionInfo(const std::wstring& path, UpdateChannel channel) {
  std::string document;
  readWholeFile(path, document); // a file that does not open reads as empty: no JSON
  return parseVersionDocument(document, updateChannelBaseUrl(channel));
}
