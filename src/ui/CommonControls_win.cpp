#include "ui/CommonControls_win.h"

#include <type_traits>

// The pointer types are the SDK's own, calling convention included (a pointer without WINAPI
// would corrupt the stack on 32-bit x86).
static_assert(std::is_same_v<TaskDialogIndirectFunction, decltype(&::TaskDialogIndirect)>);
static_assert(std::is_same_v<SetWindowSubclassFunction, decltype(&::SetWindowSubclass)>);
static_assert(std::is_same_v<DefSubclassProcFunction, decltype(&::DefSubclassProc)>);

namespace {

// The ordinal by which the library exports TaskDialogIndirect.
constexpr WORD kTaskDialogIndirectOrdinal = 345;

HMODULE commonControlsLibrary() {
  // Loaded once for the process (the activation context of the manifest picks version 6) and
  // deliberately kept: its windows and subclass procedures may outlive any caller.
  static const HMODULE library = ::LoadLibraryW(L"COMCTL32.dll");
  return library;
}

// The entry `nameOrOrdinal` as a function pointer of type Function.
template <typename Function> Function entryAs(const char* nameOrOrdinal) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(commonControlsEntry(nameOrOrdinal)));
}

} // namespace

FARPROC commonControlsEntry(const char* nameOrOrdinal) {
  const HMODULE library = commonControlsLibrary();
  return library ? ::GetProcAddress(library, nameOrOrdinal) : nullptr;
}

TaskDialogIndirectFunction taskDialogIndirectEntry() {
  return entryAs<TaskDialogIndirectFunction>(MAKEINTRESOURCEA(kTaskDialogIndirectOrdinal));
}

SetWindowSubclassFunction setWindowSubclassEntry() {
  return entryAs<SetWindowSubclassFunction>("SetWindowSubclass");
}

DefSubclassProcFunction defSubclassProcEntry() {
  return entryAs<DefSubclassProcFunction>("DefSubclassProc");
}
