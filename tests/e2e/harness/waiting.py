"""Polling until a condition holds, for the tests and the machines alike."""

import time


def wait_for(predicate, timeout=30.0, interval=0.1):
    """Polls `predicate` until it returns a true value (returned) or the time is up (None)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None
