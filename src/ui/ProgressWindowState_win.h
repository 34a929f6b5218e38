// What the two threads of the Windows progress window share: the window's state, the signal by
// which the window thread tells the main thread that the window exists, and the window thread's
// entry point.
#pragma once

#include <windows.h>

#include <atomic>
#include <future>
#include <memory>

#include "ui/CloseState.h"
#include "ui/ErrorChoice.h"
#include "utils/Handles_win.h"
#include "utils/ModuleInstance.h"

// The identifiers of the window's buttons: "Close", and "Try again", which is hidden but after an
// error that offers it.
constexpr int kCloseButton = 1000;
constexpr int kTryAgainButton = 1001;
// Main thread to window thread: wParam TRUE shows "Try again" (enabled, with the focus), FALSE
// hides it. The result is 1.
constexpr UINT kTryAgainMessage = WM_APP + 7;

struct ProgressWindowState {
  // The task dialog's window, published (before the ready signal) once it has been created, and
  // cleared when it is destroyed.
  std::atomic<HWND> windowHandle{nullptr};
  // Whether the user may close the window, and whether they have asked to.
  CloseState close;
  // Set when the dialog is about to be shown: there is one window per process.
  std::atomic<bool> shownOnce{false};
  // Loaded by the window thread before the ready signal; read by the main thread after it.
  HICON shieldIcon = nullptr;
  HICON errorIcon = nullptr;
  HICON mainIcon = nullptr;
  // The user's choice after an error that offers "Try again": the buttons and the close request
  // (window thread) give it, the main thread waits for it.
  ChoiceSignal choice;
  // Main thread only: the status line and the detail line (or the error's details) under it, which
  // together make the dialog's content.
  std::wstring status;
  std::wstring detail;
};

// The process-wide state (created on first use).
ProgressWindowState& progressWindowState();

// The window thread's signal that this process's window exists, or that it will not come up. It
// sets the named event "QM_INSTALLER_SPLASH_HANDLE" and a signal of this process alone: another
// copy of the installer can open and set the named event, so it alone cannot tell that this
// process's window exists. Shared by both threads; set at most once.
class WindowReady {
public:
  // Creates the named event (manual reset, not signalled); a failure leaves only the private
  // signal.
  WindowReady();
  // Sets both signals; later calls do nothing. Window thread.
  void set();
  // Waits without a time limit until set() has been called in this process, then closes the
  // named event. Main thread, once.
  void wait();

private:
  UniqueKernelHandle namedEvent_;
  std::atomic<bool> set_{false};
  std::promise<void> promise_;
  std::future<void> future_;
};

// The window thread: shows the task dialog (once per process) and returns when it has been
// destroyed; its result is TaskDialogIndirect's. Sets `ready` when the dialog exists, or on
// return if it never came up.
long runProgressWindow(ModuleInstance instance, std::shared_ptr<WindowReady> ready);
