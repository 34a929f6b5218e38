"""What the window shows of a download and of a failure, put into each state by the progress
driver (tests/helpers/progress_driver.cpp): the detail line in four languages and at two scales,
the waiting text, the countdown, an error with its code, help link and "Try again", the choice
the user makes, and the accessibility events that a screen reader follows. Under Wine the window
probe reads the real task dialog and photographs it (build/*/test-artifacts/display-*.png);
natively the terminal stand-in shows the same line."""

import json
import os
import pty
import subprocess
import time

import harness
from harness import ON_WINE, InstallerTest, ProgressDriver

MIB = 1 << 20
# A download as the detail line shows it: 12.4 MB of 150 MB at 3.1 MB/s, 40 s left.
DOWNLOAD = "download %d %d %d 40" % (13002342, 150 * MIB, 3250585)
TRY_AGAIN, CLOSE = 1001, 1000
EVENT_SYSTEM_ALERT, EVENT_OBJECT_NAMECHANGE = 0x0002, 0x800C
ENGLISH_DETAIL = "12.4 MB of 150 MB \u00b7 3.1 MB/s \u00b7 about 40 seconds left"


class DisplayTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.drivers = []

    def tearDown(self):
        for driver in self.drivers:
            driver.finish()
        super().tearDown()

    def driver(self, **kwargs):
        driver = ProgressDriver(self.machine, **kwargs)
        self.drivers.append(driver)
        return driver


@harness.unittest.skipUnless(ON_WINE, "the task dialog needs Wine")
class TaskDialogDisplay(DisplayTest):
    def setUp(self):
        super().setUp()
        # Wine draws the window frames itself, as the user sees them (there is no window
        # manager), with the symbols of its Marlett font on the frame's buttons.
        self.machine.wine("reg", "add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed",
                          "/d", "N", "/f", check=True)
        fonts = os.path.join(self.machine.drive_c, "windows", "Fonts")
        if os.path.exists("/usr/share/wine/fonts/marlett.ttf"):
            harness.shutil.copy("/usr/share/wine/fonts/marlett.ttf", fonts)

    def shown(self, locale="en_GB"):
        self.machine.use_locale(locale)
        driver = self.driver()
        handle = driver.start()
        self.assertNotEqual(handle, 0)
        return driver, "#%d" % handle

    def state(self, target):
        state = self.machine.window_state(target)
        self.assertIsNotNone(state, "the window is gone")
        return state

    def window_text(self, target, starting):
        """The window's text that begins with `starting`, once it shows (within 10 s)."""
        found = harness.wait_for(
            lambda: next((t for t in self.state(target)["texts"] if t.startswith(starting)),
                         None), timeout=10, interval=0.2)
        self.assertIsNotNone(found, self.state(target)["texts"])
        return found

    def button(self, target, control):
        return next(c for c in self.state(target)["children"] if c["id"] == control)

    def photograph(self, target, name):
        """Photographs the window as `name` once its thread has painted (some tenths of a second),
        and checks that every child lies inside the window."""
        time.sleep(0.6)
        state = self.state(target)
        left, top, right, bottom = state["rect"]
        for child in state["children"]:
            if child["visible"]:
                l, t, r, b = child["rect"]
                self.assertTrue(left <= l and r <= right and top <= t and b <= bottom,
                                "%s: %s lies outside the window" % (name, child))
        os.makedirs(harness.ARTIFACTS, exist_ok=True)
        self.machine.photograph(state, os.path.join(harness.ARTIFACTS, "display-%s.png" % name))
        return state

    def set_scale(self, dpi):
        """Wine's display scale (96: 100 %, 192: 200 %), read by each program as it starts."""
        self.machine.wine("reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t",
                          "REG_DWORD", "/d", str(dpi), "/f", check=True)

    def test_the_detail_line_in_four_languages_at_two_scales(self):
        for dpi in (96, 192):
            self.set_scale(dpi)
            for locale in ("en_GB", "de_DE", "ar_AE", "ja_JP"):
                with self.subTest(locale=locale, dpi=dpi):
                    driver, target = self.shown(locale)
                    self.assertEqual(driver("status DownloadingInstaller"), "ok")
                    self.assertEqual(driver(DOWNLOAD), "ok")
                    status = json.loads(driver("translate DownloadingInstaller"))
                    text = self.window_text(target, status + "\n")
                    detail = text.split("\n", 1)[1]
                    # The sizes, the speed and the time left, in the language's own words.
                    self.assertEqual(detail.count("\u00b7"), 2, detail)
                    if locale == "en_GB":
                        self.assertEqual(detail, ENGLISH_DETAIL)
                    state = self.photograph(target, "detail-%s-%d" % (locale, dpi))
                    self.assertEqual(state["rtl"], locale == "ar_AE")
                    # "Try again" is there but hidden while nothing failed.
                    self.assertFalse(self.button(target, TRY_AGAIN)["visible"])
                    driver.finish()
                    self.drivers.remove(driver)
        self.set_scale(96)

    def test_the_waiting_text_the_countdown_and_an_error_with_try_again(self):
        driver, target = self.shown()
        self.assertEqual(driver("status DownloadingInstaller"), "ok")
        self.assertEqual(driver(DOWNLOAD + " stalled"), "ok")
        self.assertEqual(driver("state paused"), "ok")
        self.assertEqual(self.window_text(target, "Downloading"),
                         "Downloading Quillmere Client.\n12.4 MB of 150 MB \u00b7 "
                         "Waiting for the network\u2026")
        self.photograph(target, "waiting")
        self.assertEqual(driver("countdown 13002342 %d 4" % (150 * MIB)), "ok")
        self.assertEqual(self.window_text(target, "Downloading"),
                         "Downloading Quillmere Client.\n12.4 MB of 150 MB \u00b7 "
                         "Connection lost. Trying again in 4 s")
        self.photograph(target, "countdown")
        self.assertEqual(driver("percent 40"), "ok")
        driver.send("offer DownloadFailed")
        text = self.window_text(target, "Download of the Quillmere Client failed.")
        address = harness.SUPPORT_URL + "?code=QM-102-7&amp;lang=en-gb"
        self.assertIn("\n\nError code QM-102-7 \u00b7 <a href=\"%s\">Get help</a>\n"
                      "Downloaded so far: 5.0 MB of 150 MB. Trying again continues from there."
                      % address.replace("&amp;", "&"), text)
        harness.wait_for(lambda: self.button(target, TRY_AGAIN)["visible"], timeout=10)
        state = self.photograph(target, "error-try-again")
        self.assertEqual(state["icon"], "error")
        # The bar shows the error at the position it reached.
        bar = next(c for c in state["children"] if c["class"] == "msctls_progress32")
        self.assertEqual(state["progress"], 40)
        self.assertTrue(bar["visible"])
        self.assertTrue(self.button(target, TRY_AGAIN)["enabled"])
        # The help link carries the error's code and the user's language.
        link = self.machine.probe("link", target)
        self.assertEqual(link["url"], harness.SUPPORT_URL + "?code=QM-102-7&lang=en-gb")

    def test_the_users_choice_after_an_error(self):
        driver, target = self.shown()
        # Try again: the window goes back to its progress, the button hides again.
        driver.send("offer ConnectionError")
        harness.wait_for(lambda: self.button(target, TRY_AGAIN)["visible"], timeout=10)
        self.machine.probe("click", target, str(TRY_AGAIN))
        self.assertEqual(driver.answer(timeout=10), "choice tryagain")
        self.assertEqual(driver("resume"), "ok")
        state = self.state(target)
        self.assertFalse(self.button(target, TRY_AGAIN)["visible"])
        self.assertEqual(state["icon"], "main")
        self.assertEqual(state["progress"], 0)
        # Close: the choice, and the window goes.
        driver.send("offer ConnectionError")
        harness.wait_for(lambda: self.button(target, TRY_AGAIN)["visible"], timeout=10)
        self.machine.probe("click", target, str(CLOSE))
        self.assertEqual(driver.answer(timeout=10), "choice close")
        self.assertTrue(harness.wait_for(lambda: self.machine.window_state(target) is None,
                                         timeout=10))

    def test_a_screen_reader_hears_the_status_and_the_error(self):
        driver, target = self.shown()
        watcher = self.machine.start(self.machine.helper("window_probe"), "winevents", target,
                                     "6", stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.assertEqual(watcher.stdout.readline().decode().strip(), "hooked")
        self.assertEqual(driver("status CheckingForUpdates"), "ok")
        driver.send("offer DownloadFailed")
        out, _ = watcher.communicate(timeout=60)
        events = [json.loads(line) for line in out.decode().splitlines() if line.startswith("{")]
        handle = int(target[1:])
        heard = {e["event"] for e in events if e["window"] == handle}
        self.assertIn(EVENT_OBJECT_NAMECHANGE, heard, events)
        self.assertIn(EVENT_SYSTEM_ALERT, heard, events)


@harness.unittest.skipIf(ON_WINE, "the terminal stand-in is the POSIX build's")
class TerminalDisplay(DisplayTest):
    def test_the_terminal_shows_the_same_line_and_asks_whether_to_try_again(self):
        master, slave = pty.openpty()
        try:
            driver = self.driver(stdin=slave, stderr=slave)
            os.close(slave)
            slave = None
            driver.start()
            for command in ("status DownloadingInstaller", DOWNLOAD):
                self.assertEqual(driver(command), "ok")
            driver.send("offer DownloadFailed")
            self.assertIsNone(driver.answer(timeout=1), "the display did not wait for the choice")
            os.write(master, b"r\n")
            self.assertEqual(driver.answer(timeout=10), "choice tryagain")
            self.assertEqual(driver("resume"), "ok")
            driver.send("offer DownloadFailed")
            os.write(master, b"\n")
            self.assertEqual(driver.answer(timeout=10), "choice close")
            self.assertEqual(driver.finish(), 0)
            screen = read_all(master)
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertIn("Downloading Quillmere Client.  [--------------------]   0%  " +
                      ENGLISH_DETAIL, screen)
        self.assertIn("Error code QM-102-7 \u00b7 Get help (%s?code=QM-102-7&lang=en-gb)"
                      % harness.SUPPORT_URL, screen)
        self.assertIn("Type r and press Enter to try again, or press Enter to close.", screen)

    def test_without_a_terminal_the_waiting_text_is_a_line_of_its_own(self):
        with open(os.path.join(self.folder, "err"), "w+b") as err:
            driver = self.driver(stderr=err)
            driver.start()
            for command in ("status DownloadingInstaller", "state paused", DOWNLOAD + " stalled",
                            "offer ConnectionError"):
                self.assertIn(driver(command), ("ok", "choice close"))
            driver.finish()
            err.seek(0)
            lines = err.read().decode("utf-8").splitlines()
        self.assertIn("12.4 MB of 150 MB \u00b7 Waiting for the network\u2026", lines)
        self.assertIn("Error code QM-101-7 \u00b7 Get help (%s?code=QM-101-7&lang=en-gb)"
                      % harness.SUPPORT_URL, lines)


def read_all(fd):
    """What a terminal's program side has written so far, as text."""
    import select
    data = b""
    while select.select([fd], [], [], 0.5)[0]:
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        data += chunk
    return data.decode("utf-8")


if __name__ == "__main__":
    harness.main()
