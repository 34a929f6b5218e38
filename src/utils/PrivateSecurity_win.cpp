#include "utils/PrivateSecurity_win.h"

#include <initializer_list>

#include "utils/Handles_win.h"

namespace {

// The well-known accounts in their binary form: SYSTEM (S-1-5-18) and the Administrators group
// (S-1-5-32-544, a second sub-authority after the SID's one).
const SID kLocalSystem = {SID_REVISION, 1, SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID}};
const struct {
  SID sid;
  DWORD alias;
} kAdministrators = {{SID_REVISION, 2, SECURITY_NT_AUTHORITY, {SECURITY_BUILTIN_DOMAIN_RID}},
                     DOMAIN_ALIAS_RID_ADMINS};

// The account of the process's user in `user` (a TOKEN_USER followed by room for its identifier);
// false when the process's token cannot be read.
bool readProcessUser(BYTE* user, DWORD size) noexcept {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return false;
  }
  const UniqueKernelHandle owned(token);
  DWORD length = 0;
  return ::GetTokenInformation(owned.get(), TokenUser, user, size, &length) != FALSE;
}

} // namespace

PrivateSecurity::PrivateSecurity() noexcept {
  alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  ACL* const list = reinterpret_cast<ACL*>(list_);
  if (!readProcessUser(user, sizeof user) || !::InitializeAcl(list, sizeof list_, ACL_REVISION)) {
    return;
  }
  for (const PSID account : std::initializer_list<PSID>{
           reinterpret_cast<TOKEN_USER*>(user)->User.Sid, const_cast<SID*>(&kLocalSystem),
           const_cast<SID*>(&kAdministrators.sid)}) {
    // Passed on to the files and folders made inside.
    if (!::AddAccessAllowedAceEx(list, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                 FILE_ALL_ACCESS, account)) {
      return;
    }
  }
  valid_ = ::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorDacl(&descriptor_, TRUE, list, FALSE) &&
           ::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  attributes_ = {sizeof attributes_, &descriptor_, FALSE};
}
