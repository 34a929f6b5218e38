// The window thread's side of the progress window: the task dialog, its callback, the subclass
// procedure that decides what a close attempt means, and the close request itself.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "ui/CommonControls_win.h"
#include "ui/LocalizationUtils.h"
#include "ui/MessageKeys.h"
#include "ui/ProgressWindow.h"
#include "ui/ProgressWindowPercent.h"
#include "ui/ProgressWindowState_win.h"
#include "ui/TaskbarProgress_win.h"
#include "utils/StringUtils.h"

namespace {

constexpr UINT kMainIconResource = 32512;
// Hyperlinks, the main icon as a handle, the progress bar, the timer, minimizable, sized to fit.
constexpr TASKDIALOG_FLAGS kDialogFlags = 0x01008A03;

// What the dialog callback and the subclass procedure receive as their reference data.
struct DialogContext {
  std::shared_ptr<WindowReady> ready;
  // The task bar button's progress, made once the window exists.
  std::unique_ptr<TaskbarProgress> taskbar;
};

// The message the shell sends a window once its task bar button exists (from then on the button
// takes progress).
UINT taskbarButtonCreated() {
  static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
  return message;
}

// What findControl looks for, and what it found.
struct ControlSearch {
  int id;
  HWND found;
};

BOOL CALLBACK matchControl(HWND child, LPARAM data) {
  auto& search = *reinterpret_cast<ControlSearch*>(data);
  if (::GetDlgCtrlID(child) != search.id) {
    return TRUE;
  }
  search.found = child;
  return FALSE;
}

// The child window (of any depth) of `window` with the control identifier `id`; null when none.
HWND findControl(HWND window, int id) {
  ControlSearch search = {id, nullptr};
  ::EnumChildWindows(window, &matchControl, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Shows "Try again" (enabled, with the keyboard's focus) or hides it.
void showTryAgain(HWND window, bool show) {
  if (const HWND button = findControl(window, kTryAgainButton)) {
    ::EnableWindow(button, show ? TRUE : FALSE);
    ::ShowWindow(button, show ? SW_SHOW : SW_HIDE);
    if (show) {
      ::SetFocus(button);
    }
  }
}

// Whether the "NonStopableOperation" notice is up (window thread only): a second close attempt
// meanwhile shows no second notice on top of it.
bool noticeShown = false;

// The user's attempt to close the window: honoured (later, by the timer) while closing is
// allowed; otherwise answered with the notice that the operation cannot be stopped.
void requestClose(HWND window) {
  if (progressWindowState().close.requestClose()) {
    progressWindowState().choice.choose(ErrorChoice::Close);
    return;
  }
  if (noticeShown) {
    return;
  }
  noticeShown = true;
  const std::wstring text = LocalizationUtils::translate(MessageKeys::NonStopableOperation);
  const std::wstring caption = LocalizationUtils::translate(MessageKeys::QuillmereInstaller);
  ::MessageBoxW(window, text.c_str(), caption.c_str(), MB_OK);
  noticeShown = false;
}

// Opens the address of a link of the window's text with the shell. Only web addresses: the text
// may be a library's message, which must not make the shell start anything else.
void openLink(const wchar_t* address) {
  const std::wstring target = address ? address : L"";
  const std::wstring lower = toLowerCase(target);
  if (lower.rfind(L"https://", 0) != 0 && lower.rfind(L"http://", 0) != 0) {
    return;
  }
  ::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW);
}

// Mirrors what the bar is told to the task bar button: its position and state. The button's
// progress is reached anew once the shell says the button exists.
void mirrorToTaskbar(HWND window, UINT message, WPARAM wParam, DialogContext& context) {
  if (context.taskbar && message == TDM_SET_PROGRESS_BAR_POS) {
    context.taskbar->setPercent(static_cast<int>(wParam));
  } else if (context.taskbar && message == TDM_SET_PROGRESS_BAR_STATE) {
    context.taskbar->setBarState(static_cast<int>(wParam));
  } else if (message == taskbarButtonCreated()) {
    context.taskbar.reset(new TaskbarProgress(window));
  }
}

// Forgets the window, then destroys it: the program's own close request.
void destroyWindow(HWND window, DialogContext& context) {
  // Forgotten first: the main thread's later updates find no window and do nothing, rather than
  // reach a handle value that Windows may give to another window.
  progressWindowState().windowHandle.exchange(nullptr);
  progressWindowState().choice.choose(ErrorChoice::Close);
  if (context.taskbar) {
    context.taskbar->clear();
  }
  ::DestroyWindow(window);
  // The dialog's message loop notices that its window is gone only when it receives a message;
  // without one it would wait for ever and the thread would not end.
  ::PostMessageW(nullptr, WM_NULL, 0, 0);
}

LRESULT CALLBACK subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR /*subclassId*/, DWORD_PTR referenceData) {
  auto& context = *reinterpret_cast<DialogContext*>(referenceData);
  if (message == WM_CLOSE) {
    if (wParam == 1) {
      destroyWindow(window, context);
      return 1;
    }
    requestClose(window);
    return 0;
  }
  if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    requestClose(window);
    return 0;
  }
  if (message == kSetupProgressMessage) {
    setProgressPercent(
        setupMessagePercent(static_cast<std::uint32_t>(wParam), static_cast<std::int32_t>(lParam)));
    return 1;
  }
  if (message == kTryAgainMessage) {
    showTryAgain(window, wParam != FALSE);
    return 1;
  }
  mirrorToTaskbar(window, message, wParam, context);
  static const DefSubclassProcFunction defSubclassProc = defSubclassProcEntry();
  return defSubclassProc(window, message, wParam, lParam);
}

BOOL CALLBACK readRightToLeft(HWND child, LPARAM) {
  ::SetWindowLongW(child, GWL_EXSTYLE, ::GetWindowLongW(child, GWL_EXSTYLE) | WS_EX_RTLREADING);
  return TRUE;
}

void onCreated(HWND window, DialogContext& context) {
  showTryAgain(window, false);
  if (LocalizationUtils::isRightToLeftUi()) {
    ::EnumChildWindows(window, &readRightToLeft, 0);
  }
  context.taskbar.reset(new TaskbarProgress(window));
  progressWindowState().windowHandle.exchange(window);
  if (const SetWindowSubclassFunction setWindowSubclass = setWindowSubclassEntry()) {
    setWindowSubclass(window, subclassProcedure, 0, reinterpret_cast<DWORD_PTR>(&context));
  }
  context.ready->set();
}

HRESULT CALLBACK dialogCallback(HWND window, UINT notification, WPARAM wParam, LPARAM lParam,
                                LONG_PTR data) {
  switch (notification) {
  case TDN_CREATED:
    onCreated(window, *reinterpret_cast<DialogContext*>(data));
    return S_OK;
  case TDN_BUTTON_CLICKED:
    if (wParam == kTryAgainButton) {
      progressWindowState().choice.choose(ErrorChoice::TryAgain);
    } else {
      requestClose(window);
    }
    return S_FALSE;
  case TDN_HYPERLINK_CLICKED:
    openLink(reinterpret_cast<const wchar_t*>(lParam));
    return S_OK;
  case TDN_TIMER:
    if (progressWindowState().close.closeRequested()) {
      closeProgressWindow();
    }
    return S_OK;
  default:
    return S_OK;
  }
}

// Sets the ready signal when the window thread leaves, in case the dialog never came up.
struct ReadyOnExit {
  std::shared_ptr<WindowReady> ready;
  ~ReadyOnExit() { ready->set(); }
};

} // namespace

long runProgressWindow(ModuleInstance instance, std::shared_ptr<WindowReady> ready) {
  const ReadyOnExit readyOnExit{ready};
  ProgressWindowState& state = progressWindowState();
  if (state.shownOnce.exchange(true)) {
    return 0;
  }
  const HINSTANCE module =
      instance ? static_cast<HINSTANCE>(instance) : ::GetModuleHandleW(nullptr);
  state.shieldIcon = ::LoadIconW(nullptr, IDI_SHIELD);
  state.errorIcon = ::LoadIconW(nullptr, IDI_ERROR);
  state.mainIcon = ::LoadIconW(module, MAKEINTRESOURCEW(kMainIconResource));
  const TaskDialogIndirectFunction taskDialogIndirect = taskDialogIndirectEntry();
  if (!taskDialogIndirect) {
    return E_NOTIMPL;
  }
  const std::wstring title = LocalizationUtils::translate(MessageKeys::QuillmereInstaller);
  const std::wstring heading = LocalizationUtils::translate(MessageKeys::QuillmereClient);
  const std::wstring tryAgain = LocalizationUtils::translate(L"TryAgain");
  const TASKDIALOG_BUTTON buttons[] = {{kTryAgainButton, tryAgain.c_str()},
                                       {kCloseButton, L"Close"}};
  DialogContext context{ready, nullptr};
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.hInstance = module;
  config.dwFlags = kDialogFlags | (LocalizationUtils::isRightToLeftUi() ? TDF_RTL_LAYOUT : 0);
  config.pszWindowTitle = title.c_str();
  config.hMainIcon = state.mainIcon;
  config.pszMainInstruction = heading.c_str();
  config.pszContent = L"";
  config.cButtons = 2;
  config.pButtons = buttons;
  config.nDefaultButton = kCloseButton;
  config.pfCallback = dialogCallback;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&context);
  const HRESULT result = taskDialogIndirect(&config, nullptr, nullptr, nullptr);
  // However the dialog ended, its window is gone, and nobody can choose in it any more.
  state.windowHandle.exchange(nullptr);
  state.choice.choose(ErrorChoice::Close);
  return result;
}
