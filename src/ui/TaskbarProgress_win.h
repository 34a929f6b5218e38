// The progress of the window's task bar button (ITaskbarList3, Windows 7 on): the bar's position
// and state mirrored where the user sees it with the window behind others or minimized. Window
// thread only.
#pragma once

#include <windows.h>
#include <shobjidl.h>

class TaskbarProgress {
public:
  // Reaches the shell's task bar list for `window` on the calling thread (COM is started on it
  // first); shows nothing where there is none (Windows Vista, a shell without a task bar).
  explicit TaskbarProgress(HWND window);
  // For tests: shows through `list`, which this object holds a reference of.
  TaskbarProgress(HWND window, ITaskbarList3* list);
  ~TaskbarProgress();
  TaskbarProgress(const TaskbarProgress&) = delete;
  TaskbarProgress& operator=(const TaskbarProgress&) = delete;

  // The bar's position, 0..100.
  void setPercent(int percent);
  // The bar's state as a progress bar names it (PBST_NORMAL, PBST_PAUSED, PBST_ERROR): normal
  // (green), paused (yellow) or error (red); the button shows the last position in that state.
  void setBarState(int state);
  // No progress on the button any more (the window is closing).
  void clear();

private:
  void show();

  HWND window_;
  ITaskbarList3* list_ = nullptr;
  int percent_ = 0;
  TBPFLAG flag_ = TBPF_NORMAL;
};
