#include "utils/Files.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <vector>

#include "support/TestEnvironment.h"
#include "utils/Handles_win.h"
#include "utils/Paths.h"

namespace {

class FilesOnWindows : public IsolatedTest {};

// The security descriptor of the file or folder at `path` with its access list (self-relative);
// empty when it cannot be read.
std::vector<BYTE> accessListOf(const std::wstring& path) {
  DWORD needed = 0;
  ::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> descriptor(needed);
  if (needed == 0 || !::GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(),
                                         needed, &needed)) {
    descriptor.clear();
  }
  return descriptor;
}

bool isProtected(std::vector<BYTE>& descriptor) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  return ::GetSecurityDescriptorControl(descriptor.data(), &control, &revision) &&
         (control & SE_DACL_PROTECTED) != 0;
}

// Whether this platform keeps the access list a folder is made with: Wine keeps none, it turns the
// list into the Unix mode bits and makes a list of those when asked (no protection, no Users).
bool platformKeepsAccessLists(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR made = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;BU)", SDDL_REVISION_1,
                                                              &made, nullptr)) {
    return false;
  }
  const UniqueLocalMemory owned(made);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, made, FALSE};
  if (!::CreateDirectoryW(folder.c_str(), &attributes)) {
    return false;
  }
  std::vector<BYTE> descriptor = accessListOf(folder);
  return !descriptor.empty() && isProtected(descriptor);
}

// The SID of the process's user, SYSTEM and Administrators.
std::vector<std::vector<BYTE>> expectedAccounts() {
  std::vector<std::vector<BYTE>> accounts;
  HANDLE token = nullptr;
  EXPECT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token));
  const UniqueKernelHandle owned(token);
  std::vector<BYTE> user(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE);
  DWORD length = 0;
  EXPECT_TRUE(::GetTokenInformation(owned.get(), TokenUser, user.data(), user.size(), &length));
  const PSID userSid = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  accounts.emplace_back(static_cast<BYTE*>(userSid),
                        static_cast<BYTE*>(userSid) + ::GetLengthSid(userSid));
  for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid}) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = sid.size();
    EXPECT_TRUE(::CreateWellKnownSid(type, nullptr, sid.data(), &size));
    sid.resize(size);
    accounts.push_back(sid);
  }
  return accounts;
}

// A new folder lets the user, SYSTEM and Administrators in and nobody else, and takes nothing from
// its parent: a temporary folder shared by all users (C:\Windows\Temp) or a drive's root, whose
// entries every user inherits, makes it no less private.
TEST_F(FilesOnWindows, ANewDirectoryIsPrivateToTheUser) {
  const std::wstring folder = joinPath(wideFolder(), L"private");
  ASSERT_EQ(createNewDirectory(folder), NewDirectory::Created);
  std::vector<BYTE> descriptor = accessListOf(folder);
  ASSERT_FALSE(descriptor.empty());
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ACL* list = nullptr;
  ASSERT_TRUE(::GetSecurityDescriptorDacl(descriptor.data(), &present, &list, &defaulted));
  ASSERT_TRUE(present && list != nullptr);

  const std::vector<std::vector<BYTE>> accounts = expectedAccounts();
  std::vector<bool> granted(accounts.size(), false);
  for (DWORD index = 0; index < list->AceCount; ++index) {
    ACCESS_ALLOWED_ACE* entry = nullptr;
    ASSERT_TRUE(::GetAce(list, index, reinterpret_cast<void**>(&entry)));
    ASSERT_EQ(entry->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(entry->Mask, static_cast<DWORD>(FILE_ALL_ACCESS));
    bool known = false;
    for (std::size_t account = 0; account < accounts.size(); ++account) {
      if (::EqualSid(&entry->SidStart, const_cast<BYTE*>(accounts[account].data()))) {
        known = granted[account] = true;
      }
    }
    EXPECT_TRUE(known) << "an entry for another account";
    EXPECT_EQ(entry->Header.AceFlags & INHERITED_ACE, 0);
  }
  EXPECT_TRUE(granted[0]) << "no entry for the user";
  if (platformKeepsAccessLists(joinPath(wideFolder(), L"probe"))) {
    EXPECT_TRUE(isProtected(descriptor));
    EXPECT_EQ(list->AceCount, 3u);
    EXPECT_EQ(granted, std::vector<bool>(3, true));
  }
}

} // namespace
