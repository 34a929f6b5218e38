// The user's answer to an error that offers to try again, handed from the window's thread (the
// buttons, the close request) to the main thread that waits for it.
#pragma once

#include <condition_variable>
#include <mutex>

#include "ui/ProgressWindow.h"

class ChoiceSignal {
public:
  // Main thread: a choice is awaited from now on; an earlier one is forgotten.
  void open();
  // Window thread: the user's choice. The first one after open() counts; nothing happens while
  // none is awaited (a click on a button that was hidden again, a close after the choice).
  void choose(ErrorChoice choice);
  // Main thread: waits until a choice has come since open(), and returns it.
  ErrorChoice wait();
  // Whether a choice is awaited and has not come yet.
  bool awaited();

private:
  std::mutex mutex_;
  std::condition_variable chosen_;
  bool open_ = false;
  bool made_ = false;
  ErrorChoice choice_ = ErrorChoice::Close;
};
