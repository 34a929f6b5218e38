// The main thread's side of the progress window: every update is a synchronous SendMessageW to
// the task dialog, which the window thread handles.
#include "ui/ProgressWindow.h"

#include <windows.h>
#include <commctrl.h>

#include "ui/LocalizationUtils.h"
#include "ui/ProgressWindowPercent.h"
#include "ui/ProgressWindowState_win.h"

namespace {

// Sends `message` to the window and returns its result; 0 without a window.
LRESULT sendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND window = progressWindowState().windowHandle.load();
  return window ? ::SendMessageW(window, message, wParam, lParam) : 0;
}

void setMainIcon(HICON icon) {
  sendToWindow(TDM_UPDATE_ICON, TDIE_ICON_MAIN, reinterpret_cast<LPARAM>(icon));
}

// Shows the status line and the detail under it as the dialog's content; an error's details stand
// apart from the error by an empty line.
void showContent(bool error = false) {
  const ProgressWindowState& state = progressWindowState();
  const std::wstring text = state.detail.empty()
                                ? state.status
                                : state.status + (error ? L"\n\n" : L"\n") + state.detail;
  sendToWindow(TDM_SET_ELEMENT_TEXT, TDE_CONTENT, reinterpret_cast<LPARAM>(text.c_str()));
}

// Raises the accessibility event `event` for the window, which screen readers follow to read a
// changed status or an error.
void announce(DWORD event) {
  if (const HWND window = progressWindowState().windowHandle.load()) {
    ::NotifyWinEvent(event, window, OBJID_CLIENT, CHILDID_SELF);
  }
}

} // namespace

ProgressWindowState& progressWindowState() {
  static ProgressWindowState state;
  return state;
}

WindowReady::WindowReady()
    : namedEvent_(::CreateEventW(nullptr, TRUE, FALSE, L"QM_INSTALLER_SPLASH_HANDLE")),
      future_(promise_.get_future()) {}

void WindowReady::set() {
  if (set_.exchange(true)) {
    return;
  }
  if (namedEvent_) {
    ::SetEvent(namedEvent_.get());
  }
  promise_.set_value();
}

void WindowReady::wait() {
  if (namedEvent_) {
    ::WaitForSingleObject(namedEvent_.get(), INFINITE);
  }
  future_.wait();
  // set() has finished with the event (it sets it before the private signal): close it now.
  namedEvent_.reset();
}

std::shared_ptr<std::thread> startProgressWindow(ModuleInstance instance) {
  const auto ready = std::make_shared<WindowReady>();
  auto thread = std::make_shared<std::thread>(runProgressWindow, instance, ready);
  ready->wait();
  return thread;
}

void setStatusText(const MessageKey& key) {
  ProgressWindowState& state = progressWindowState();
  if (state.close.closeRequested()) {
    return;
  }
  state.status = LocalizationUtils::translate(key);
  state.detail.clear();
  showContent();
  announce(EVENT_OBJECT_NAMECHANGE);
}

void setDetailText(const std::wstring& text) {
  ProgressWindowState& state = progressWindowState();
  if (state.close.closeRequested() || state.detail == text) {
    return;
  }
  state.detail = text;
  showContent();
}

void setProgressState(ProgressState progress) {
  const int state = progress == ProgressState::Paused  ? PBST_PAUSED
                    : progress == ProgressState::Error ? PBST_ERROR
                                                       : PBST_NORMAL;
  sendToWindow(TDM_SET_PROGRESS_BAR_STATE, static_cast<WPARAM>(state), 0);
}

void showError(const std::wstring& message) { showErrorOfferingRetry(message, L"", false); }

ErrorChoice showErrorOfferingRetry(const std::wstring& message, const std::wstring& details,
                                   bool offerRetry) {
  ProgressWindowState& state = progressWindowState();
  if (state.close.closeRequested()) {
    return ErrorChoice::Close;
  }
  setNonStoppable(false);
  if (offerRetry) {
    state.choice.open();
  }
  state.status = LocalizationUtils::translate(message);
  state.detail = details;
  showContent(true);
  setMainIcon(state.errorIcon);
  setProgressState(ProgressState::Error);
  announce(EVENT_SYSTEM_ALERT);
  // Without a window to show the button in, nobody could choose.
  if (!offerRetry || sendToWindow(kTryAgainMessage, TRUE, 0) != 1) {
    return ErrorChoice::Close;
  }
  return state.choice.wait();
}

void resumeProgress() {
  ProgressWindowState& state = progressWindowState();
  sendToWindow(kTryAgainMessage, FALSE, 0);
  setMainIcon(state.mainIcon);
  setProgressState(ProgressState::Normal);
  setProgressPercent(0.0f);
  state.status.clear();
  state.detail.clear();
  showContent();
}

void setNonStoppable(bool nonStoppable) {
  progressWindowState().close.setNonStoppable(nonStoppable);
  sendToWindow(TDM_ENABLE_BUTTON, kCloseButton, nonStoppable ? FALSE : TRUE);
}

void showElevationIcon() { setMainIcon(progressWindowState().shieldIcon); }

void setProgressPercent(float percent) {
  sendToWindow(TDM_SET_PROGRESS_BAR_POS, static_cast<WPARAM>(progressBarPosition(percent)), 0);
}

bool isCloseRequested() { return progressWindowState().close.closeRequested(); }

std::int64_t progressWindowHandle() {
  return static_cast<std::int64_t>(
      reinterpret_cast<std::intptr_t>(progressWindowState().windowHandle.load()));
}

void closeProgressWindow() { sendToWindow(WM_CLOSE, 1, 0); }
