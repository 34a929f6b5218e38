#include "ui/CloseState.h"

bool CloseState::requestClose() {
  if (closeAllowed_.load()) {
    closeRequested_.exchange(true);
    return true;
  }
  return false;
}

CloseState::Phase CloseState::setNonStoppable(bool nonStoppable) {
  closeAllowed_.exchange(!nonStoppable);
  return phase();
}

CloseState::Phase CloseState::phase() const {
  if (closeRequested_.load()) {
    return Phase::Requested;
  }
  return closeAllowed_.load() ? Phase::Allowed : Phase::NonStoppable;
}
