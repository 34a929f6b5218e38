#include "utils/Registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"
#include "utils/Handles_win.h"

namespace {

const std::wstring kViewTestKey = L"Software\\Quillworks\\RegistryViewTest";

// The stored type and byte count of a value, read from the given registry view.
bool queryStored(REGSAM view, DWORD& type, DWORD& bytes) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, kViewTestKey.c_str(), 0, KEY_READ | view, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  const UniqueRegistryKey key(opened);
  return ::RegQueryValueExW(key.get(), L"Value", nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS;
}

TEST(RegistryOnWindows, WritesRegSzAndReadsValuesStoredWithoutAZero) {
  deleteRegistryTree(RegistryRoot::CurrentUser, kViewTestKey);
  writeRegistryString(RegistryRoot::CurrentUser, kViewTestKey, L"Value", L"abcd");
  DWORD type = 0, bytes = 0;
  ASSERT_TRUE(queryStored(KEY_WOW64_32KEY, type, bytes));
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The length passed counts no terminating zero; NT appends one itself when the unit after the
  // data is zero, as it is after a string's text.
  EXPECT_TRUE(bytes == 8u || bytes == 10u) << bytes;
  EXPECT_EQ(readRegistryString(RegistryRoot::CurrentUser, kViewTestKey, L"Value"), L"abcd");

  // A value truly stored without a zero (the unit after the data is not zero) reads the same.
  HKEY opened = nullptr;
  ASSERT_EQ(
      ::RegOpenKeyExW(HKEY_CURRENT_USER, kViewTestKey.c_str(), 0, KEY_WRITE | KEY_WOW64_32KEY, &opened),
      ERROR_SUCCESS);
  const UniqueRegistryKey key(opened);
  const wchar_t unterminated[] = L"efghX";
  ::RegSetValueExW(key.get(), L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), 8);
  EXPECT_EQ(readRegistryString(RegistryRoot::CurrentUser, kViewTestKey, L"Bare"), L"efgh");
  deleteRegistryTree(RegistryRoot::CurrentUser, kViewTestKey);
}

// Whether this is a 64-bit Windows, where HKEY_LOCAL_MACHINE\SOFTWARE has two views: a 64-bit
// process always runs on one, a 32-bit process on one when it runs under WoW64.
bool on64BitWindows() {
  BOOL wow64 = FALSE;
  ::IsWow64Process(::GetCurrentProcess(), &wow64);
  return sizeof(void*) == 8 || wow64;
}

// Whether the key exists in the given view of HKEY_LOCAL_MACHINE.
bool machineKeyExists(const std::wstring& path, REGSAM view) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  const UniqueRegistryKey key(opened);
  return true;
}

TEST(RegistryOnWindows, UsesThe32BitViewOfLocalMachineSoftware) {
  // Both builds see the machine as the shipped 32-bit program sees it on 64-bit Windows.
  ASSERT_TRUE(on64BitWindows()) << "the test prefix is a 64-bit one (tests/wine/make-prefix)";
  const std::wstring key = L"SOFTWARE\\Quillworks\\RegistryViewTest";
  deleteRegistryTree(RegistryRoot::LocalMachine, key);
  writeRegistryString(RegistryRoot::LocalMachine, key, L"Value", L"32");
  EXPECT_TRUE(machineKeyExists(key, KEY_WOW64_32KEY));
  EXPECT_FALSE(machineKeyExists(key, KEY_WOW64_64KEY));
  EXPECT_EQ(readRegistryString(RegistryRoot::LocalMachine, key, L"Value"), L"32");
  deleteRegistryTree(RegistryRoot::LocalMachine, key);

  // A value only in the 64-bit view is not read.
  HKEY created = nullptr;
  ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &created, nullptr),
            ERROR_SUCCESS);
  {
    const UniqueRegistryKey key64(created);
    const wchar_t value[] = L"64";
    ::RegSetValueExW(key64.get(), L"Value", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                     sizeof(value));
  }
  EXPECT_EQ(readRegistryString(RegistryRoot::LocalMachine, key, L"Value"), L"");
  ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), KEY_WOW64_64KEY, 0);
  EXPECT_FALSE(machineKeyExists(key, KEY_WOW64_64KEY));
}

} // namespace
