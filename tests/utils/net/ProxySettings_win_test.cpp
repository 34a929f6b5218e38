#include "utils/net/ProxySettings.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "utils/Handles_win.h"

namespace {

const wchar_t* const kConnections =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
const wchar_t* const kRecord = L"DefaultConnectionSettings";

void appendDword(std::vector<BYTE>& record, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    record.push_back(static_cast<BYTE>(value >> shift));
  }
}

void appendText(std::vector<BYTE>& record, const std::string& text) {
  appendDword(record, static_cast<std::uint32_t>(text.size()));
  record.insert(record.end(), text.begin(), text.end());
}

// The connection settings record of the settings page: a manual proxy, its bypass list and a
// configuration script, with automatic detection on.
std::vector<BYTE> connectionRecord() {
  std::vector<BYTE> record;
  appendDword(record, 0x46);                      // version
  appendDword(record, 1);                         // change counter
  appendDword(record, 0x01 | 0x02 | 0x04 | 0x08); // direct, proxy, script, detection
  appendText(record, "proxy.example:3128");
  appendText(record, "<local>;*.example");
  appendText(record, "http://wpad.example/proxy.pac");
  record.resize(record.size() + 32);
  return record;
}

// The user's settings as WinHTTP reads them, set for the test and restored after it (the
// test run's Wine prefix is shared with the end-to-end tests).
class ProxySettingsOfWindows : public ::testing::Test {
protected:
  void SetUp() override {
    HKEY created = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    key.reset(created);
    DWORD size = 0;
    if (::RegQueryValueExW(key.get(), kRecord, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
      saved.resize(size);
      hadRecord = ::RegQueryValueExW(key.get(), kRecord, nullptr, nullptr, saved.data(), &size) ==
                  ERROR_SUCCESS;
    }
  }
  void TearDown() override {
    if (hadRecord) {
      ::RegSetValueExW(key.get(), kRecord, 0, REG_BINARY, saved.data(),
                       static_cast<DWORD>(saved.size()));
    } else {
      ::RegDeleteValueW(key.get(), kRecord);
    }
  }

  UniqueRegistryKey key;
  std::vector<BYTE> saved;
  bool hadRecord = false;
};

TEST_F(ProxySettingsOfWindows, AreReadThroughWinHttp) {
  const std::vector<BYTE> record = connectionRecord();
  ASSERT_EQ(::RegSetValueExW(key.get(), kRecord, 0, REG_BINARY, record.data(),
                             static_cast<DWORD>(record.size())),
            ERROR_SUCCESS);
  const ProxySettings settings = readUserProxySettings();
  EXPECT_EQ(settings.proxy, L"proxy.example:3128");
  EXPECT_EQ(settings.bypass, L"<local>;*.example");
  EXPECT_EQ(settings.autoConfigUrl, L"http://wpad.example/proxy.pac");
  EXPECT_TRUE(settings.autoDetect);
}

} // namespace
