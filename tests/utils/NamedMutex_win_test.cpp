#include "utils/NamedMutex_win.h"

#include <gtest/gtest.h>

namespace {

const std::wstring kAllocationTestName = L"Global\\_QM_NAMED_MUTEX_ALLOCATION_TEST";

HLOCAL WINAPI failingAllocation(UINT, SIZE_T) {
  ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}

// Without memory for its security descriptor the mutex is not made (never a null descriptor
// handed on), and the caller is told so.
TEST(NamedMutexOnWindows, NoMemoryForTheDescriptorCreatesNothing) {
  NamedMutexHandle owned;
  EXPECT_EQ(createNamedMutex(kAllocationTestName, owned, &failingAllocation), NamedMutexOutcome::OutOfMemory);
  EXPECT_FALSE(owned);
  NamedMutexHandle later;
  EXPECT_EQ(createNamedMutex(kAllocationTestName, later), NamedMutexOutcome::Created);
}

} // namespace
