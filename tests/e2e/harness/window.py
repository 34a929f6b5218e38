"""Windows on the X display: screenshots, real clicks and keystrokes, the progress window driven
through its helper, and the installer's window watched through the window probe."""

import os
import select
import subprocess
import time

from .facts import ARTIFACTS


def screenshot(name):
    """Saves the X display as QM_ARTIFACTS/name.png; returns the path, or None without a display."""
    if not os.environ.get("DISPLAY"):
        return None
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=False, capture_output=True)
    return path


def click(x, y):
    """A real mouse click at the screen point (x, y)."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=False)


def press_keys(window, keys):
    """Gives the X window `window` the keyboard focus and types `keys` ("alt+F4") as the X server
    delivers real keystrokes."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=False)


class ProgressDriver:
    """The progress window driven through tests/helpers/progress_driver.cpp: one command, one
    answer line. `stdin` and `stderr` go to the driver (a terminal, for instance); commands then
    travel through a FIFO."""

    def __init__(self, machine, stdin=None, stderr=None):
        self.fifo = None
        args = []
        if stdin is not None:
            self.fifo = os.path.join(machine.folder, "driver-commands")
            os.mkfifo(self.fifo)
            args = ["--commands", self.fifo]
        self.process = machine.start(machine.helper("progress_driver"), *args,
                                     stdin=stdin if stdin is not None else subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=stderr)
        self.commands = open(self.fifo, "wb") if self.fifo else self.process.stdin
        self.pending = b""

    def send(self, command):
        self.commands.write(command.encode("utf-8") + b"\n")
        self.commands.flush()

    def answer(self, timeout=60):
        """The next answer line, or None when none comes within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        out = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([out], [], [], remaining)[0]:
                return None
            chunk = os.read(out, 4096)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8").rstrip("\r")

    def __call__(self, command, timeout=60):
        self.send(command)
        return self.answer(timeout)

    def start(self):
        """Starts the window; returns its handle (0 without a window system)."""
        answer = self("start")
        assert answer and answer.startswith("started "), answer
        return int(answer.split()[1])

    def finish(self):
        """Closes the window, ends the driver and returns its exit code."""
        try:
            self.commands.close()
        except OSError:
            pass
        if self.process.stdin and self.process.stdin is not self.commands:
            self.process.stdin.close()
        try:
            return self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


class WindowWatcher:
    """Watches the installer's window (Wine) from a thread of its own for the length of a
    with-block, keeping every state the window probe saw in `states`."""

    def __init__(self, machine, title="Quillmere Installer", interval=0.2):
        self.machine, self.title, self.interval = machine, title, interval
        self.states = []
        self.stopped = False
        self.thread = None

    def __enter__(self):
        import threading
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped = True
        self.thread.join(timeout=30)

    def watch(self):
        while not self.stopped:
            state = self.machine.window_state(self.title)
            if state:
                self.states.append(state)
            time.sleep(self.interval)

    def shown(self, texts):
        """Which of `texts` the window showed, in order, each once per showing."""
        shown = []
        for state in self.states:
            current = [text for text in texts if text in state["texts"]]
            if current and (not shown or shown[-1] != current[0]):
                shown.append(current[0])
        return shown

    def while_showing(self, status):
        return [state for state in self.states if status in state["texts"]]


def find_windows(title_regex):
    """X window ids whose title matches, as xdotool finds them."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_regex],
                         capture_output=True, text=True)
    return out.stdout.split()
