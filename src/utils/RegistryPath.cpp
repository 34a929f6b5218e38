#include "utils/RegistryPath.h"

bool isValidRegistryKeyPath(const std::wstring& keyPath) {
  if (keyPath.empty() || keyPath.front() == L'\\' || keyPath.back() == L'\\') {
    return false;
  }
  return keyPath.find(L"\\\\") == std::wstring::npos;
}
