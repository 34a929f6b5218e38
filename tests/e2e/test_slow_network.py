"""The whole installer on a slow or failing network, as its user sees it: the detail line with the
setup's size, speed and time left, the waiting text through a stall, a connection that keeps
dropping but keeps moving, and a failure mended with "Try again" in the same run, which continues
the kept download. Under Wine the window is watched through the window probe; natively the
terminal stand-in's lines are read (on a terminal where the user answers)."""

import os
import pty
import re
import select
import subprocess
import time

import harness
from harness import ON_WINE, EventsServer, InstallerTest, WindowWatcher, content, messages

SETUP = "/zell/final-ms3/QuillmereLoginSetup.exe"
MIB = 1 << 20
SETUP_BYTES = 8 * MIB
RATE = 512 * 1024  # bytes per second of the slow line: the setup takes 16 s
DETAIL = re.compile(r"^([\d.]+) (KB|MB) of ([\d.]+) MB(?: \u00b7 ([\d.]+) (KB|MB)/s)?"
                    r"(?: \u00b7 (a few seconds left|about (\d+) (second|minute)s? left))?$")
WAITING = "Waiting for the network\u2026"


def megabytes(number, unit):
    return float(number) / (1024 if unit == "KB" else 1)


class SlowNetworkTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.cwd = self.with_log_marker()
        # The demo setup padded to 8 MiB and signed again, named with its size and digest.
        self.served = self.pad_served_setup(SETUP_BYTES)
        self.size = os.path.getsize(self.served)
        content.write_document(self.content, "FINAL", {
            "version": "2.10.0",
            "full": dict({"url": "QuillmereLoginSetup.exe"}, **content.setup_checks(self.served))})

    def setup_requests(self):
        return [r for r in self.downloads.requests() if r["path"] == SETUP and not r["agent"]]

    def run_watched(self):
        """Runs the installer to its end; returns the detail lines it showed, in order, and its
        log. Under Wine the window's second content line, natively the terminal stand-in's
        progress lines on a stream."""
        if ON_WINE:
            with WindowWatcher(self.machine, interval=0.1) as watcher:
                self.assertEqual(self.run_installer(cwd=self.cwd, timeout=300), 0)
            details = [t.split("\n", 1)[1] for s in watcher.states for t in s["texts"]
                       if t.startswith("Downloading Quillmere Client.\n")]
        else:
            with open(os.path.join(self.folder, "err"), "w+b") as err:
                self.assertEqual(self.run_installer(cwd=self.cwd, timeout=300, stderr=err), 0)
                err.seek(0)
                lines = err.read().decode("utf-8").splitlines()
            details = [line.partition("  ")[2] if line.startswith("Progress:") else line
                       for line in lines if line.startswith("Progress:") or WAITING in line]
            details = [d for d in details if d]
        log = messages(self.machine.log_lines())
        self.assertEqual(len(self.machine.setup_runs()), 1, log)
        self.assertEqual(self.machine.client_launches(), ["qmclient://start"])
        return details, log

    def test_a_slow_line_shows_its_total_speed_and_a_time_left_that_falls(self):
        self.downloads.faults({SETUP: {"mode": "slow", "rate": RATE}})
        details, _ = self.run_watched()
        readings = [DETAIL.match(d) for d in details]
        self.assertTrue(readings and all(readings), details)
        totals = {r.group(3) for r in readings}
        self.assertEqual(totals, {"%.1f" % (self.size / MIB)}, details)
        speeds = [megabytes(r.group(4), r.group(5)) for r in readings if r.group(4)]
        self.assertTrue(speeds, details)
        for speed in speeds[1:]:
            self.assertAlmostEqual(speed, RATE / MIB, delta=0.2 * RATE / MIB, msg=details)
        lefts = [int(r.group(7)) for r in readings if r.group(7)]
        self.assertTrue(lefts, details)
        # The time left falls; a lagging second may lift it by one step of five seconds at most
        # (it rises slowly by design), never back up to where it was.
        for index, left in enumerate(lefts[1:], 1):
            self.assertLessEqual(left, min(lefts[:index]) + 5, details)
        self.assertLessEqual(lefts[-1], lefts[0], details)

    def test_a_stall_shows_the_waiting_text_and_the_download_goes_on(self):
        self.downloads.faults({SETUP: {"mode": "stall", "after": self.size // 3, "seconds": 8,
                                       "times": 1}})
        details, log = self.run_watched()
        self.assertTrue(any(d.endswith(" \u00b7 " + WAITING) for d in details), details)
        # One transfer, waited through: the stall cost no attempt.
        self.assertEqual(len(self.setup_requests()), 1)
        self.assertFalse(any(line.startswith("Trying again in") for line in log), log)

    def test_a_connection_cut_after_every_eighth_still_installs_in_one_run(self):
        eighth = self.size // 8
        self.downloads.faults({SETUP: [{"mode": "cut", "after": eighth, "times": 1}] * 8})
        _, log = self.run_watched()
        transfers = -(-self.size // eighth)  # eight, or nine for the last few bytes
        self.assertEqual(len(self.setup_requests()), transfers, self.setup_requests())
        self.assertEqual(len([line for line in log if line.startswith("Resuming download")]),
                         transfers - 1)

    def test_a_failure_mended_with_try_again_continues_the_kept_download(self):
        # Cut at 40 %, then the server answers 404 until it is "back" (the faults cleared).
        self.downloads.faults({SETUP: [{"mode": "cut", "after": self.size * 2 // 5, "times": 1},
                                       {"mode": "404"}]})
        with EventsServer() as events:
            process, answer, shown = self.start_answering()
            try:
                error = shown()
                self.assertIn("A connection error occurred.", error)
                self.assertIn("Error code QM-101-78", error)
                self.assertIn("Downloaded so far: %.1f MB of %.1f MB." % (
                    self.size * 2 // 5 / MIB, self.size / MIB), error)
                self.assertEqual(self.help_address(error),
                                 harness.SUPPORT_URL + "?code=QM-101-78&lang=en-gb")
                self.downloads.faults({})
                answer()
                self.assertEqual(process.wait(timeout=300), 0)
            finally:
                if process.poll() is None:
                    process.kill()
            log = messages(self.machine.log_lines())
            self.assertIn("Trying again after QM-101-78", log)
            self.assertEqual(len(self.machine.setup_runs()), 1, log)
            self.assertEqual(self.machine.client_launches(), ["qmclient://start"])
            sent = sum(r["sent"] for r in self.downloads.requests() if r["path"] == SETUP)
            self.assertLessEqual(sent, self.size + MIB)
            closing = [e["body"] for e in events.events(self.machine.installation_id())
                       if e["body"]["type"] == "installer_close"]
        self.assertEqual(len(closing), 1)
        self.assertEqual(closing[0]["error"], "success")
        self.assertEqual(closing[0]["retried_errors"], "QM-101-78")
        self.assertNotIn("error_code", closing[0])

    def help_address(self, error):
        """The address of the help link in the error's text."""
        if ON_WINE:
            return self.machine.probe("link", "Quillmere Installer")["url"]
        return re.search(r"Get help \(([^)]*)\)", error).group(1)

    def start_answering(self):
        """Starts the installer as a user at a window (Wine) or terminal (natively); returns the
        process, a function that chooses "Try again", and one that waits for the error shown and
        returns its text."""
        if ON_WINE:
            process = self.machine.start(harness.INSTALLER, cwd=self.cwd)

            def error_text():
                # The icon may turn before the texts do: the error is shown once both have.
                state = self.machine.window_state("Quillmere Installer")
                if not state or state.get("icon") != "error":
                    return None
                return next((t for t in state["texts"] if "\n\n" in t), None)

            def shown():
                text = harness.wait_for(error_text, timeout=240)
                self.assertIsNotNone(text)
                return text

            def answer():
                self.machine.probe("click", "Quillmere Installer", "1001")
            return process, answer, shown
        master, slave = pty.openpty()
        process = self.machine.start(harness.INSTALLER, cwd=self.cwd, stdin=slave, stderr=slave)
        os.close(slave)
        self.addCleanup(os.close, master)
        screen = []

        def shown():
            deadline = time.monotonic() + 240
            while "Type r and press Enter" not in "".join(screen):
                self.assertLess(time.monotonic(), deadline, "".join(screen))
                if select.select([master], [], [], 1)[0]:
                    screen.append(os.read(master, 65536).decode("utf-8", "replace"))
            text = "".join(screen).replace("\r\n", "\n")
            return text[text.rindex("A connection error"):]

        def answer():
            os.write(master, b"r\n")
            # Keeps the terminal drained while the run goes on.
            subprocess.Popen(["cat"], stdin=os.dup(master), stdout=subprocess.DEVNULL)
        return process, answer, shown


if __name__ == "__main__":
    harness.main()
