#include "qmversion/VersionCommands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/TestEnvironment.h"

namespace {

// 2026-12-13T22:51:22Z.
const std::int64_t kNow = 1797202282;

class Qmversion : public IsolatedTest {
protected:
  // Runs a command line; returns its exit code, with its output in `out` and `err`.
  int run(std::vector<std::string> arguments) {
    std::ostringstream output, errors;
    const int code = runQmversion(arguments, kNow, output, errors);
    out = output.str();
    err = errors.str();
    return code;
  }
  std::string path(const std::string& name) const { return folder() + "/" + name; }
  std::string document(const std::string& members) const {
    return R"({"version": "2.10.0", "full": {"url": "setup.exe"}, )" + members + "}";
  }
  std::string out, err;
};

TEST_F(Qmversion, KeygenSignAndVerifyAgreeWithTheInstallersChecks) {
  ASSERT_EQ(run({"keygen", path("current")}), 0) << err;
  const std::string currentId = out;
  ASSERT_EQ(run({"keygen", path("next")}), 0) << err;
  EXPECT_NE(out, currentId);
  EXPECT_EQ(run({"keygen", path("next")}), 1); // never overwrites a key
  writeFile(path("doc.json"), document(R"("channel": "FINAL", "serial": 4,
      "expires": "2026-12-20T00:00:00Z")"));
  // Signed with both keys during a rotation: either key alone verifies it.
  ASSERT_EQ(run({"sign", "--key", path("current.private.pem"), "--key", path("next.private.pem"),
                 path("doc.json")}),
            0)
      << err;
  EXPECT_EQ(readFile(path("doc.json.sig")), out);
  for (const char* key : {"current.pub.pem", "next.pub.pem"}) {
    EXPECT_EQ(run({"verify", "--key", path(key), "--channel", "FINAL", path("doc.json")}), 0)
        << err;
  }
  const struct {
    std::vector<std::string> arguments;
    std::string reason;
  } refusals[] = {
      {{"verify", "--key", path("next.pub.pem"), "--channel", "BETA", path("doc.json")}, "channel"},
      {{"verify", "--key", path("next.pub.pem"), "--serial", "5", path("doc.json")}, "below"},
      {{"verify", "--key", path("current.private.pem"), path("doc.json")}, "no Ed25519 public"},
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(run(refusal.arguments), 1);
    EXPECT_NE(err.find(refusal.reason), std::string::npos) << err;
  }
  writeFile(path("doc.json"), document(R"("channel": "FINAL", "serial": 5,
      "expires": "2026-12-20T00:00:00Z")"));
  EXPECT_EQ(run({"verify", "--key", path("next.pub.pem"), path("doc.json")}), 1);
  EXPECT_NE(err.find("does not verify"), std::string::npos) << err;
}

// A document that lists mirrors is signed like any other: the list is part of the signed bytes,
// and the installer's own reading (which takes the mirrors) verifies it.
TEST_F(Qmversion, SignsADocumentWithMirrors) {
  ASSERT_EQ(run({"keygen", path("key")}), 0) << err;
  writeFile(path("doc.json"),
            R"({"version": "2.10.0", "full": {"url": "setup.exe", "mirrors":
                ["https://mirror1.example/setup.exe", "http://mirror2.example/setup.exe"]},
                "channel": "FINAL", "serial": 4, "expires": "2026-12-20T00:00:00Z"})");
  ASSERT_EQ(run({"sign", "--key", path("key.private.pem"), path("doc.json")}), 0) << err;
  EXPECT_EQ(run({"verify", "--key", path("key.pub.pem"), path("doc.json")}), 0) << err;
  // A mirror changed after signing: the signature no longer holds.
  std::string text = readFile(path("doc.json"));
  text.replace(text.find("mirror2"), 7, "mirror3");
  writeFile(path("doc.json"), text);
  EXPECT_EQ(run({"verify", "--key", path("key.pub.pem"), path("doc.json")}), 1);
}

TEST_F(Qmversion, RefusesToSignWhatTheInstallerWouldRefuse) {
  ASSERT_EQ(run({"keygen", path("key")}), 0) << err;
  const std::string key = path("key.private.pem");
  const struct {
    std::string text;
    std::string reason;
  } documents[] = {
      {document(R"("channel": "FINAL", "serial": 4, "expires": "2026-12-13T22:51:22Z")"),
       "expired"},
      {document(R"("channel": "FINAL", "expires": "2026-12-20T00:00:00Z")"), "lacks"},
      {document(R"("serial": 4, "expires": "2026-12-20T00:00:00Z")"), "lacks"},
      {document(R"("channel": "FINAL", "serial": 4, "expires": "soon")"), "lacks"},
      {R"({"channel": "FINAL"})", "no version document"},
      {R"({"version": "2.10.0", "full": {"url": "setup.exe", "mirrors": ["ftp://m/s.exe"]},
          "channel": "FINAL", "serial": 4, "expires": "2026-12-20T00:00:00Z"})",
       "no version document"},
  };
  for (const auto& d : documents) {
    writeFile(path("doc.json"), d.text);
    EXPECT_EQ(run({"sign", "--key", key, path("doc.json"), path("out.sig")}), 1) << d.text;
    EXPECT_NE(err.find(d.reason), std::string::npos) << err;
  }
  EXPECT_EQ(readFile(path("out.sig")), "");
  writeFile(path("doc.json"), document(R"("channel": "FINAL", "serial": 4,
      "expires": "2026-12-20T00:00:00Z")"));
  EXPECT_EQ(run({"sign", "--key", key, "--key", key, path("doc.json")}), 1); // the same key twice
  EXPECT_EQ(run({"sign", "--key", path("key.pub.pem"), path("doc.json")}), 1);
  for (const std::vector<std::string>& unusable :
       {std::vector<std::string>{},
        {"stamp"},
        {"sign", path("doc.json")},
        {"verify", "--key"},
        {"keygen"},
        {"sign", "--force", "--key", key, path("doc.json")},
        {"verify", "--key", path("key.pub.pem"), "--serial", "many", path("doc.json")},
        {"verify", "--key", path("key.pub.pem"), "--serial", "-1", path("doc.json")}}) {
    EXPECT_EQ(run(unusable), 2);
  }
}

} // namespace
