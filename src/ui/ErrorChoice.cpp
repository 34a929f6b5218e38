#include "ui/ErrorChoice.h"

void ChoiceSignal::open() {
  const std::lock_guard<std::mutex> lock(mutex_);
  open_ = true;
  made_ = false;
}

void ChoiceSignal::choose(ErrorChoice choice) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!open_ || made_) {
      return;
    }
    made_ = true;
    choice_ = choice;
  }
  chosen_.notify_all();
}

ErrorChoice ChoiceSignal::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  chosen_.wait(lock, [this] { return made_; });
  open_ = false;
  return choice_;
}

bool ChoiceSignal::awaited() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return open_ && !made_;
}
