#include "ui/TaskbarProgress_win.h"

#include <commctrl.h>

#include "utils/SystemLibrary_win.h"

namespace {

// The shell's task bar list, which ole32 makes (looked up at run time, as every DLL of the program
// beyond the few it imports); null when there is none.
ITaskbarList3* createTaskbarList() {
  using Initialize = HRESULT(WINAPI*)(LPVOID, DWORD);
  using Create = HRESULT(WINAPI*)(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*);
  static const auto initialize = systemFunctionAs<Initialize>(L"ole32.dll", "CoInitializeEx");
  static const auto create = systemFunctionAs<Create>(L"ole32.dll", "CoCreateInstance");
  // The task bar list's class and interface (shobjidl.h), here so no GUID library is linked.
  static const GUID taskbarList = {
      0x56fdf344, 0xfd6d, 0x11d0, {0x95, 0x8a, 0x00, 0x60, 0x97, 0xc9, 0xa0, 0x90}};
  static const GUID listInterface = {
      0xea1afb91, 0x9e28, 0x4b86, {0x90, 0xe9, 0x9e, 0x9f, 0x8a, 0x5e, 0xef, 0xaf}};
  void* list = nullptr;
  if (initialize == nullptr || create == nullptr ||
      FAILED(initialize(nullptr, COINIT_APARTMENTTHREADED)) ||
      FAILED(create(taskbarList, nullptr, CLSCTX_INPROC_SERVER, listInterface, &list))) {
    return nullptr;
  }
  auto* const taskbar = static_cast<ITaskbarList3*>(list);
  if (FAILED(taskbar->HrInit())) {
    taskbar->Release();
    return nullptr;
  }
  return taskbar;
}

} // namespace

TaskbarProgress::TaskbarProgress(HWND window) : window_(window), list_(createTaskbarList()) {}

TaskbarProgress::TaskbarProgress(HWND window, ITaskbarList3* list) : window_(window), list_(list) {
  if (list_ != nullptr) {
    list_->AddRef();
  }
}

TaskbarProgress::~TaskbarProgress() {
  if (list_ != nullptr) {
    list_->Release();
  }
}

void TaskbarProgress::setPercent(int percent) {
  percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  show();
}

void TaskbarProgress::setBarState(int state) {
  flag_ = state == PBST_PAUSED ? TBPF_PAUSED : state == PBST_ERROR ? TBPF_ERROR : TBPF_NORMAL;
  show();
}

void TaskbarProgress::clear() {
  if (list_ != nullptr) {
    list_->SetProgressState(window_, TBPF_NOPROGRESS);
  }
}

void TaskbarProgress::show() {
  if (list_ == nullptr) {
    return;
  }
  list_->SetProgressState(window_, flag_);
  list_->SetProgressValue(window_, static_cast<ULONGLONG>(percent_), 100);
}
