// The Windows side of the named mutex: its creation with a replaceable allocation of the
// mutex's security descriptor, so that tests can make that allocation fail.
#pragma once

#include <windows.h>

#include <string>

#include "utils/NamedMutex.h"

// Allocates `bytes` bytes of local memory with `flags`, as LocalAlloc does; null on failure.
using DescriptorAllocator = HLOCAL(WINAPI*)(UINT flags, SIZE_T bytes);

// createNamedMutex with `allocate` in place of LocalAlloc for the security descriptor.
NamedMutexOutcome createNamedMutex(const std::wstring& name, NamedMutexHandle& owned,
                                   DescriptorAllocator allocate);
