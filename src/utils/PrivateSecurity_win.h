// The security of a folder that only the user who runs this program may reach, whatever its
// parent passes on (a shared temporary folder such as C:\Windows\Temp, or a drive's root).
#pragma once

#include <windows.h>

// An absolute security descriptor whose access list grants full control to the process's user,
// SYSTEM and the Administrators group and nobody else. Each entry is passed on to the files and
// folders made inside; the list is protected (SE_DACL_PROTECTED), so nothing of the parent's is
// inherited. Neither copied nor moved: the attributes point into the object.
class PrivateSecurity {
public:
  // Builds the descriptor for the process's user; valid() is false when the user's account or a
  // part of the descriptor cannot be had.
  PrivateSecurity() noexcept;
  PrivateSecurity(const PrivateSecurity&) = delete;
  PrivateSecurity& operator=(const PrivateSecurity&) = delete;

  bool valid() const { return valid_; }
  // The attributes that carry the descriptor (a handle made with them is not inherited), owned by
  // this object and good while it lives; null when !valid().
  SECURITY_ATTRIBUTES* attributes() { return valid_ ? &attributes_ : nullptr; }
  // The access list itself, for an object that exists already (SetSecurityInfo); owned by this
  // object; null when !valid().
  ACL* accessList() { return valid_ ? reinterpret_cast<ACL*>(list_) : nullptr; }

private:
  // Room for the list's header and three entries of the largest account identifier.
  alignas(DWORD) BYTE list_[sizeof(ACL) + 3 * (sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE)];
  SECURITY_DESCRIPTOR descriptor_;
  SECURITY_ATTRIBUTES attributes_;
  bool valid_ = false;
};
