#include "update/VersionDocumentTrust.h"

#include <gtest/gtest.h>

#include "qmversion/VersionSigner.h"

namespace {

// 2026-12-13T22:51:22Z.
const std::int64_t kNow = 1797202282;

ClientVersionInfo claims(const std::string& channel, std::optional<std::uint64_t> serial,
                         const std::string& expires) {
  ClientVersionInfo info;
  info.channel = channel;
  info.serial = serial;
  info.expires = expires;
  return info;
}

TEST(VersionClaims, ChannelThenExpiryThenSerial) {
  const std::string fresh = "2026-12-20T00:00:00Z";
  const struct {
    ClientVersionInfo info;
    std::uint64_t accepted;
    std::string reason; // empty: accepted; otherwise a piece of the reason
  } cases[] = {
      {claims("FINAL", 7, fresh), 7, ""}, // the same document again
      {claims("FINAL", 8, fresh), 7, ""},
      {claims("FINAL", 0, fresh), 0, ""},
      {claims("FINAL", 6, fresh), 7, "serial 6 is below the serial accepted before, 7"},
      {claims("FINAL", std::nullopt, fresh), 0, "no serial"},
      {claims("BETA", 8, fresh), 7, "channel \"BETA\", not FINAL"},
      {claims("final", 8, fresh), 7, "channel"},
      {claims("", 8, fresh), 7, "channel"},
      // The channel is checked first, the expiry before the serial.
      {claims("BETA", 1, "2020-01-01T00:00:00Z"), 7, "channel"},
      {claims("FINAL", 1, "2020-01-01T00:00:00Z"), 7, "expired at 2020-01-01T00:00:00Z"},
      {claims("FINAL", 8, ""), 7, "expiry time is missing"},
      {claims("FINAL", 8, "next week"), 7, "expiry time is missing"},
      // The clock allowance: 24 hours after "expires" the document still counts, a second later
      // it does not.
      {claims("FINAL", 8, "2026-12-12T22:51:22Z"), 7, ""},
      {claims("FINAL", 8, "2026-12-12T22:51:21Z"), 7, "expired"},
      {claims("FINAL", 8, "2026-12-13T23:51:21+01:00"), 7, ""},
      {claims("FINAL", UINT64_MAX, fresh), UINT64_MAX, ""},
  };
  for (const auto& c : cases) {
    const std::string reason = checkVersionClaims(c.info, "FINAL", kNow, c.accepted);
    if (c.reason.empty()) {
      EXPECT_EQ(reason, "") << c.info.expires;
    } else {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
  }
}

TEST(VersionFiles, SizesAreCheckedBeforeTheSignature) {
  const UniquePrivateKey key = newVersionKey();
  VersionPublicKey pinned;
  ASSERT_TRUE(rawVersionPublicKey(key.get(), pinned));
  const std::string atLimit(kVersionFileMaxBytes, ' ');
  const std::string signature = signVersionDocument(atLimit, {key.get()});
  EXPECT_EQ(checkVersionFiles(atLimit, signature, {pinned}), "");
  EXPECT_NE(checkVersionFiles(atLimit + " ", signature, {pinned}).find("larger than 64 KiB"),
            std::string::npos);
  // An oversized signature file is refused as such, before its lines are looked at.
  const std::string padded = signature + std::string(kVersionFileMaxBytes, '\n');
  EXPECT_NE(checkVersionFiles(atLimit, padded, {pinned}).find("signature file is larger"),
            std::string::npos);
  EXPECT_EQ(checkVersionFiles(atLimit, signature, {}), "the document is signed by no pinned key");
}

} // namespace
