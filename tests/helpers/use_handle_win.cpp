// Writes one byte through the handle whose value its first argument gives (decimal), as a started
// program would use a handle it inherited from its parent. Exit code 1 when the byte went
// through, 0 when the handle was of no use, 2 without an argument.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  const auto value = static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10));
  DWORD written = 0;
  const BOOL wrote = ::WriteFile(reinterpret_cast<HANDLE>(value), "x", 1, &written, nullptr);
  return wrote && written == 1 ? 1 : 0;
}
