// The version document's signature file and the signed document: the signature file's reader,
// the signature check under a pinned key (the key of RFC 8032's first test vector, so that the
// seeds reach a verified document), the signed members' checks and the RFC 3339 reader. The input
// is the signature file, a zero byte, then the document.
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "update/ClientVersionInfo.h"
#include "update/VersionDocumentTrust.h"
#include "update/VersionSignature.h"
#include "utils/UtcTime.h"

namespace {

const VersionPublicKey kPinned = {0xd7, 0x5a, 0x98, 0x01, 0x82, 0xb1, 0x0a, 0xb7, 0xd5, 0x4b, 0xfe,
                                  0xd3, 0xc9, 0x64, 0x07, 0x3a, 0x0e, 0xe1, 0x72, 0xf3, 0xda, 0xa6,
                                  0x23, 0x25, 0xaf, 0x02, 0x1a, 0x68, 0xf7, 0x07, 0x51, 0x1a};
// 2026-12-13T22:51:22Z.
const std::int64_t kNow = 1797202282;

void checkSignatureFile(const std::string& signature, const std::string& document) {
  std::vector<VersionSignatureLine> lines;
  const bool read = parseVersionSignatureFile(signature, lines);
  QM_FUZZ_CHECK(read != lines.empty(), "a read file has lines, a refused one none");
  QM_FUZZ_CHECK(lines.size() <= kMaxVersionSignatures, "no more lines than allowed");
  bool namesPinned = false;
  for (const VersionSignatureLine& line : lines) {
    QM_FUZZ_CHECK(line.keyId.size() == 16, "key ids have 16 digits");
    namesPinned = namesPinned || line.keyId == versionKeyId(kPinned);
  }
  const std::string reason = checkVersionFiles(document, signature, {kPinned});
  QM_FUZZ_CHECK(reason.empty() == false || (read && namesPinned),
                "only a read file that names the pinned key verifies");
}

void checkDocument(const std::string& document) {
  ClientVersionInfo info;
  try {
    info = parseVersionDocument(document, L"http://127.0.0.1:8080/zell/final-ms3");
  } catch (const nlohmann::json::exception&) {
    return;
  } catch (const std::out_of_range&) {
    return;
  }
  const std::string reason = checkVersionClaims(info, "FINAL", kNow, 5);
  std::int64_t expires = 0;
  QM_FUZZ_CHECK(!reason.empty() || (info.channel == "FINAL" && info.serial && *info.serial >= 5 &&
                                    parseRfc3339(info.expires, expires)),
                "an accepted document says all it must");
}

void checkTime(const std::string& text) {
  std::int64_t seconds = 0;
  if (parseRfc3339(text, seconds)) {
    QM_FUZZ_CHECK(seconds >= -86400 && seconds <= 253402300800 + 86400, "a time within its years");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string signature = input.substr(0, split);
  const std::string document = split == std::string::npos ? std::string() : input.substr(split + 1);
  checkSignatureFile(signature, document);
  checkDocument(document);
  checkTime(document);
  return 0;
}
