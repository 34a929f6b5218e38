#include "ui/CloseState.h"

CloseState::Phase CloseState::move(Phase from, Phase to) {
  Phase expected = from;
  return phase_.compare_exchange_strong(expected, to) ? to : expected;
}

bool CloseState::requestClose() {
  return move(Phase::Allowed, Phase::Requested) == Phase::Requested;
}

CloseState::Phase CloseState::setNonStoppable(bool nonStoppable) {
  return nonStoppable ? move(Phase::Allowed, Phase::NonStoppable)
                      : move(Phase::NonStoppable, Phase::Allowed);
}
