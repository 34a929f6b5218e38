#include "update/VersionDocumentTrust.h"

#include "utils/UtcTime.h"

std::string checkVersionFiles(const std::string& document, const std::string& signatureFile,
                              const std::vector<VersionPublicKey>& pinned) {
  if (signatureFile.size() > kVersionFileMaxBytes) {
    return "the signature file is larger than 64 KiB";
  }
  if (document.size() > kVersionFileMaxBytes) {
    return "the document is larger than 64 KiB";
  }
  const VersionSignatureVerdict verdict = checkVersionSignature(document, signatureFile, pinned);
  if (verdict != VersionSignatureVerdict::Verified) {
    return versionSignatureVerdictText(verdict);
  }
  return {};
}

std::string checkVersionClaims(const ClientVersionInfo& info, const std::string& channelName,
                               std::int64_t nowSeconds, std::uint64_t acceptedSerial) {
  if (info.channel != channelName) {
    return "the document is for the channel \"" + info.channel + "\", not " + channelName;
  }
  std::int64_t expires = 0;
  if (!parseRfc3339(info.expires, expires)) {
    return "the document's expiry time is missing or no RFC 3339 time";
  }
  if (nowSeconds - kClockAllowanceSeconds > expires) {
    return "the document expired at " + info.expires;
  }
  if (!info.serial) {
    return "the document has no serial";
  }
  if (*info.serial < acceptedSerial) {
    return "the document's serial " + std::to_string(*info.serial) +
           " is below the serial accepted before, " + std::to_string(acceptedSerial);
  }
  return {};
}
