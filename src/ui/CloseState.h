// Whether the user may close the progress window, and whether they have asked to: the state that
// the main thread (which makes an operation non-stoppable) and the window thread (which takes the
// user's attempts to close) share. One atomic value, changed only by compare-exchange, so that a
// close request and the switch to a non-stoppable phase cannot both succeed:
//
//   Allowed --requestClose--> Requested (never left)
//   Allowed <--setNonStoppable--> NonStoppable
#pragma once

#include <atomic>

class CloseState {
public:
  enum class Phase {
    Allowed,      // the user may close the window (the start)
    NonStoppable, // an operation runs that must not be interrupted
    Requested,    // the user asked to close while it was allowed; never left
  };

  // Window thread: the user's attempt to close. Allowed becomes Requested. True when the close is
  // requested afterwards (now or before): the window is to close. False while non-stoppable: the
  // caller tells the user that the operation cannot be stopped.
  bool requestClose();

  // Main thread: true makes Allowed NonStoppable, false makes NonStoppable Allowed; Requested
  // stays (the window is closing). Returns the phase afterwards: NonStoppable after true means
  // that no close request can arrive until false leaves that phase.
  Phase setNonStoppable(bool nonStoppable);

  Phase phase() const { return phase_.load(); }
  bool closeRequested() const { return phase() == Phase::Requested; }

private:
  // Moves from `from` to `to`; returns the phase afterwards (`to`, or the phase that was there
  // instead of `from`).
  Phase move(Phase from, Phase to);

  std::atomic<Phase> phase_{Phase::Allowed};
};
