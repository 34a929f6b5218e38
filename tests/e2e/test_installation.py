"""The whole run, from the download page to a running client: the version document, the client
setup's download and run, the events of an installation, the client launch, and what every fault
of the setup and the downloads makes of the run."""

import json
import os
import re
import secrets
import shutil
import subprocess
import time
import unittest

import harness
from harness import ON_WINE, EventsServer, InstallerTest, messages

STATUSES = ["Checking for updates.", "Downloaded update manifest.", "Downloading Quillmere Client.",
            "Updating the Quillmere Client."]
DOCUMENT = "/zell/final-ms3/clientversioninfo.json"
SETUP = "/zell/final-ms3/QuillmereLoginSetup.exe"
# The events of a first installation, in groups that the run separates in time (the slow
# document, the slow setup download, the setup's run); within a group the order is open.
INSTALLATION_GROUPS = [
    {"installer_started", "installer_system_information", "STUB_INSTALLER_STARTED"},
    {"installer_download_performed/clientversioninfo",
     "installer_download_performed/clientversioninfosig", "installer_client_download_start"},
    {"installer_download_performed/qmclient", "installer_client_downloaded",
     "installation_started"},
    {"installation_done", "installer_close"},
]


ERROR_SHARING_VIOLATION = 32
# System DLLs the installer or the system DLLs it loads may load by name; none is a KnownDLL.
# Not version.dll: Wine's own user32 imports it and Wine resolves that import before the program
# runs, native first from the program's folder, where Windows takes the dependencies of a KnownDLL
# such as user32 from System32; a planted version.dll is loaded by every program under Wine.
PLANTED_DLLS = ["bcrypt", "crypt32", "urlmon", "wininet", "winmm", "comctl32", "uxtheme",
                "iphlpapi", "secur32", "wintrust", "dwmapi", "winhttp", "userenv", "propsys",
                "dbghelp"]


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def read_text(path):
    with open(path, encoding="utf-8") as source:
        return source.read()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)


def event_name(body):
    name = body["type"]
    return name + "/" + body["ident"] if name == "installer_download_performed" else name


class InstallationTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.cwd = self.with_log_marker()

    def run_ok(self, program=harness.INSTALLER, **popen):
        self.assertEqual(self.run_installer(cwd=self.cwd, program=program, **popen), 0)
        return messages(self.machine.log_lines())

    def run_failing(self, program=harness.INSTALLER):
        """Runs a failing run (closing its error window); returns its log and closing key."""
        self.assertEqual(self.run_failing_installer(cwd=self.cwd, program=program), 0)
        log = messages(self.machine.log_lines())
        errors = [line for line in log if line.startswith("ERROR")]
        self.assertEqual(len(errors), 1, log)
        return log, errors[0]

    def document(self, value):
        """Replaces the FINAL channel's version document (an object or raw text)."""
        harness.content.write_document(self.content, "FINAL", value)

    def curl_requests(self, path):
        """The requests of `path` that libcurl made (it sends no User-Agent; the system downloader
        does)."""
        return [r for r in self.downloads.requests() if r["path"] == path and not r["agent"]]

    def system_requests(self, path):
        return [r for r in self.downloads.requests() if r["path"] == path and r["agent"]]

    def assert_temp_clean(self):
        for name in ("QuillmereLoginSetup.exe", "clientversioninfo.json",
                     "clientversioninfo.json.sig"):
            self.assertFalse(os.path.exists(os.path.join(self.machine.temp, name)), name)


class FirstInstallation(InstallationTest):
    def test_a_first_installation_step_by_step(self):
        # Slow enough phases that the window can be watched in each.
        self.downloads.faults({DOCUMENT: {"mode": "delay", "seconds": 3, "times": 1},
                               SETUP: {"mode": "slow", "rate": 400000, "times": 1}})
        self.machine.setup_options(progress_steps=20, step_ms=150)
        program = self.tagged_installer()
        with EventsServer() as server:
            if ON_WINE:
                with harness.WindowWatcher(self.machine) as watcher:
                    log = self.run_ok(program)
                shown = watcher.shown(STATUSES)
                # The manifest status shows for a moment only; the others while work is done.
                self.assertEqual([s for s in STATUSES if s in shown], shown)
                self.assertIn(STATUSES[0], shown)
                self.assertEqual(shown[-2:], STATUSES[2:])
                # While the setup runs (up to its last progress report below 100 %) the window
                # cannot be closed; once it has ended, the window is closable again for the last
                # moments before it closes itself.
                updating = watcher.while_showing(STATUSES[3])
                running = [i for i, s in enumerate(updating) if 0 < (s["progress"] or 0) < 100]
                self.assertTrue(running)
                during_setup = updating[:running[-1] + 1]
                self.assertTrue(all(s["close_enabled"] is False for s in during_setup))
                # The icon is read off the screen: a picture taken mid-repaint matches nothing.
                icons = {s["icon"] for s in during_setup}
                self.assertIn("shield", icons)
                self.assertFalse(icons & {"main", "error"}, icons)
                self.assertTrue(any(0 < (s["progress"] or 0) < 100
                                    for s in watcher.while_showing(STATUSES[2])))
            else:
                with open(os.path.join(self.folder, "stderr"), "w+b") as err:
                    log = self.run_ok(stderr=err)
                    err.seek(0)
                    lines = err.read().decode("utf-8").splitlines()
                self.assertEqual([line for line in lines if line in STATUSES], STATUSES)
            events = server.events(self.machine.installation_id())
        self.assertIn("Remote version: 2.10.0", log)
        self.assertIn("Preparing client installation", log)
        # The events in the order of the run's phases.
        names = [event_name(e["body"]) for e in events]
        self.assertEqual(sorted(names), sorted(set().union(*INSTALLATION_GROUPS)))
        group_of = {name: i for i, group in enumerate(INSTALLATION_GROUPS) for name in group}
        self.assertEqual([group_of[n] for n in names], sorted(group_of[n] for n in names))
        close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
        self.assertEqual((close["error"], close["installer_installed"]), ("success", "1"))
        downloaded = next(e["body"] for e in events
                          if e["body"]["type"] == "installer_client_downloaded")
        self.assertEqual((downloaded["download_method"], downloaded["curl_result"],
                          downloaded["windows_result"]), ("curl", "0", "0"))
        expected_url = ("qmclient://game-login?game=123&region=de-DE"
                        if self.machine.reads_tag else "qmclient://start")
        self.assertIn("Starting client: " + expected_url, log)
        self.assertTrue(harness.wait_for(lambda: self.machine.client_launches(), timeout=30))
        self.assertEqual(self.machine.client_launches(), [expected_url])
        # The setup was run silently with the window's handle and the progress message.
        runs = self.machine.setup_runs()
        self.assertEqual(len(runs), 1)
        self.assertRegex(runs[0], r"^/VERYSILENT /SUPPRESSMSGBOXES /startedFromQsl /host=-?\d+ "
                                  r"/msgId=32774$")
        # It started in its own folder, not in the one the installer was started from (where a
        # library it looks for may wait).
        folders = self.machine.setup_folders()
        self.assertEqual(len(folders), 1)
        started_in, own_folder = (folders[0][key].rstrip("\\/").lower()
                                  for key in ("current", "program"))
        self.assertEqual(started_in, own_folder)
        self.assert_temp_clean()

    @harness.needs_tag
    def test_campaign_text_reaches_the_client_percent_encoded_in_its_one_argument(self):
        # Anyone can re-tag a signed installer: whatever the tag's game and locale hold, the
        # client's URL handler ("client.exe" "%1") gets one argument, the URL, whose query holds
        # exactly the game and region parameters.
        cases = [
            ('123" --evil "x&y=z#w', "xx_yy&a=b c",
             "qmclient://game-login?game=123%22%20--evil%20%22x%26y%3Dz%23w"
             "&region=xx_yy%26a%3Db%20c"),
            ("7%41/?\u00e4", "\u00e4/%?#",
             "qmclient://game-login?game=7%2541%2F%3F%C3%A4&region=%C3%A4%2F%25%3F%23"),
        ]
        records = os.path.join(self.machine.client_folder(), "qmclient-arguments.jsonl")
        for run, (game, locale, url) in enumerate(cases, 1):
            with self.subTest(game=game, locale=locale):
                self.machine.forget_log()
                log = self.run_ok(self.tagged_installer(game=game, locale=locale))
                self.assertIn("Starting client: " + url, log)
                self.assertTrue(harness.wait_for(
                    lambda: len(self.machine.client_launches()) == run, timeout=30))
                with open(records, encoding="utf-8") as lines:
                    self.assertEqual(json.loads(lines.read().splitlines()[-1]), [url])

    def test_an_installed_client_is_only_started(self):
        self.run_ok()
        self.machine.forget_log()
        log = self.run_ok()
        self.assertNotIn("Preparing client installation", log)
        self.assertFalse(any("installer" in line.lower() and "Executing" in line for line in log))
        self.assertIn("Starting client: qmclient://start", log)
        self.assertTrue(harness.wait_for(lambda: len(self.machine.client_launches()) == 2))
        self.assertEqual(len(self.machine.setup_runs()), 1)

    def test_a_setup_under_a_temporary_folder_with_blanks_runs(self):
        blanks = os.path.join(self.folder, "First Last", "Temp")
        os.makedirs(blanks)
        self.addCleanup(self.machine.use_temp_folder(blanks))
        self.machine.setup_options(exit_code=0)
        log = self.run_ok()
        self.assertIn("Downloading client installer", log)
        self.assertTrue(any(re.search(r"First Last([\\/])Temp\1[^\\/]+\1QuillmereLoginSetup\.exe$",
                                      line) for line in log), log)
        self.assertIn("Executing installer", log)
        self.assertEqual(len(self.machine.setup_runs()), 1)
        self.assertIn("Starting client: qmclient://start", log)
        self.assert_temp_clean()


class SetupExitCodes(InstallationTest):
    def test_exit_code_2_needs_administrator_rights_even_when_installed(self):
        self.machine.setup_options(exit_code=2)
        log, error = self.run_failing()
        self.assertEqual(error, "ERROR: Exception occurred: CouldNotInstallUac")
        # The setup is removed after the failure as well.
        self.assertIn("Removing installation files", log[log.index("Executing installer"):])

    def test_exit_code_99_runs_the_setup_again_interactively(self):
        self.machine.setup_options(exit_code=99, second_exit_code=7)
        with EventsServer() as server:
            self.run_ok()
            events = server.events(self.machine.installation_id())
        runs = self.machine.setup_runs()
        self.assertEqual(len(runs), 2)
        self.assertTrue(runs[0].startswith("/VERYSILENT /SUPPRESSMSGBOXES /startedFromQsl"))
        self.assertTrue(runs[1].startswith("/startedFromQsl /host="))
        names = [e["body"]["type"] for e in events]
        external = [e["body"] for e in events if e["body"]["type"] == "installer_external"]
        self.assertEqual([e["exit_code"] for e in external], ["7"])
        self.assertLess(names.index("installation_started"), names.index("installer_external"))
        close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
        self.assertEqual(close["error"], "success")

    def test_exit_code_1_with_the_client_installed_is_success(self):
        self.machine.setup_options(exit_code=1)
        log = self.run_ok()
        self.assertFalse(any(line.startswith("ERROR") for line in log))

    def test_a_setup_that_installs_nothing_could_not_install(self):
        self.machine.setup_options(install=False)
        _, error = self.run_failing()
        self.assertEqual(error, "ERROR: Exception occurred: CouldNotInstall")

    def test_a_setup_that_cannot_be_started_could_not_install(self):
        with open(os.path.join(self.content, "zell", "final-ms3", "QuillmereLoginSetup.exe"),
                  "wb") as broken:
            broken.write(b"this is no program\n" * 100)
        _, error = self.run_failing()
        self.assertEqual(error, "ERROR: Exception occurred: CouldNotInstall")


class DownloadFaults(InstallationTest):
    def test_an_unresolvable_host_is_a_connection_error_once_the_fallback_failed_too(self):
        self.document({"version": "2.10.0", "full": {"url": "http://no-such-host.invalid/a.exe"}})
        log, error = self.run_failing()
        self.assertEqual(error, "ERROR: Exception occurred: ConnectionError")
        # The system downloader was asked, after libcurl's one attempt.
        self.assertEqual(len([line for line in log if "with fallback system" in line]), 1)

    def test_404_and_302_give_one_libcurl_attempt_then_the_fallback(self):
        # mode: the closing error (None: the run succeeds). The system downloader's error status
        # (not found) is a connection error; Wine's downloader stores the error page, which the
        # installer never takes for the document. Both follow the redirect that libcurl does not.
        outcomes = {"404": "ERROR: Exception occurred: ConnectionError", "302": None}
        for mode, expected in outcomes.items():
            with self.subTest(mode), EventsServer() as server:
                self.downloads.control("/__reset", {})
                self.downloads.faults({DOCUMENT: {"mode": mode}})
                self.machine.forget_client()
                if expected:
                    log, error = self.run_failing()
                    self.assertEqual(error, expected)
                else:
                    log = self.run_ok()
                    self.assertIn("Remote version: 2.10.0", log)
                events = server.events(self.machine.installation_id())
                self.assertEqual(len(self.curl_requests(DOCUMENT)), 1)
                self.assertTrue(self.system_requests(DOCUMENT))
                self.assertTrue(any("with fallback system" in line for line in log))
                performed = [e["body"] for e in events
                             if e["body"]["type"] == "installer_download_performed"
                             and e["body"]["ident"] == "clientversioninfo"]
                self.assertEqual([p["response_code"] for p in performed], [mode])

    def test_dropped_and_short_bodies_are_retried_to_the_limit(self):
        for mode in ("drop", "short"):
            with self.subTest(mode):
                self.downloads.control("/__reset", {})
                self.downloads.faults({SETUP: {"mode": mode}})
                self.machine.forget_client()
                log, error = self.run_failing()
                self.assertEqual(len(self.curl_requests(SETUP)), 5, log)
                self.assertTrue(1 <= len(self.system_requests(SETUP)) <= 5)
                self.assertEqual(error, "ERROR: Exception occurred: DownloadFailed")
                # No partial setup was run.
                self.assertEqual(self.machine.setup_runs(), [])

    @unittest.skipIf(ON_WINE, "a file system of a chosen size is made natively")
    def test_a_setup_whose_last_bytes_find_no_room_is_never_passed_on(self):
        # The installer's folder (where the kept download is written) and the temporary folder
        # (where the system downloader writes the whole file) on one file system with room for
        # every whole page of the setup but not for its last, partial one: every write the
        # transfer makes succeeds, and the bytes still in the stream's buffer are refused only
        # when the file is closed.
        size = os.path.getsize(os.path.join(self.content, SETUP.lstrip("/")))
        room = max(size // 4096 * 4096, 4096) if size % 4096 else size - 4096
        installer = os.path.dirname(self.machine.kept_download_folder())
        os.makedirs(installer, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % room, "tmpfs",
                                  installer], capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("no tmpfs can be mounted here: " + mounted.stderr.strip())
        try:
            temp = os.path.join(installer, "temp")
            os.makedirs(temp)
            restore = self.machine.use_temp_folder(temp)
            try:
                log, error = self.run_failing()
            finally:
                restore()
        finally:
            subprocess.run(["umount", installer], check=False)
        # Each libcurl attempt fails with a write error (each continuing from what the file
        # holds), and so does the system downloader. The first attempt, which brought all but the
        # last page, cost none of the five that brought nothing after it.
        self.assertEqual(error, "ERROR: Exception occurred: DownloadFailed")
        self.assertEqual(len(self.curl_requests(SETUP)), 6)
        self.assertTrue(any("with fallback system" in line for line in log))
        self.assertFalse(any("signature rejected" in line for line in log), log)
        self.assertEqual(self.machine.setup_runs(), [])

    def test_the_close_request_aborts_libcurl_and_the_fallback_fetches_the_file(self):
        self.downloads.faults({SETUP: {"mode": "slow", "rate": 100000, "times": 1}})
        with EventsServer() as server:
            process = self.machine.start(harness.INSTALLER, cwd=self.cwd,
                                         stdin=subprocess.DEVNULL)
            self.assertTrue(harness.wait_for(lambda: self.curl_requests(SETUP), timeout=60))
            time.sleep(1)
            self.machine.request_close(process)
            self.assertEqual(process.wait(timeout=180), 0)
            events = server.events(self.machine.installation_id())
        downloaded = next(e["body"] for e in events
                          if e["body"]["type"] == "installer_client_downloaded")
        self.assertEqual((downloaded["download_method"], downloaded["curl_result"],
                          downloaded["windows_result"]), ("windows", "42", "0"))
        # The first attempt was cut off; the later ones gave up before they reached the server.
        self.assertEqual(len(self.curl_requests(SETUP)), 1)
        self.assertEqual(len(self.system_requests(SETUP)), 1)
        close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
        self.assertEqual(close["error"], "success")


class VersionDocument(InstallationTest):
    def test_a_document_that_is_no_json_or_lacks_full_is_an_unknown_error(self):
        for document in ("this is no version document", {"version": "2.10.0"}):
            with self.subTest(document=str(document)):
                self.document(document)
                log, error = self.run_failing()
                self.assertEqual(error, "ERROR: Unexpected exception occurred")
                # The document stays for inspection.
                self.assertTrue(os.path.exists(os.path.join(self.machine.temp,
                                                            "clientversioninfo.json")))


class SetupSignature(InstallationTest):
    def served_setup(self):
        return os.path.join(self.content, "zell", "final-ms3", "QuillmereLoginSetup.exe")

    def test_a_setup_that_is_not_the_makers_is_deleted_and_never_run(self):
        served = self.served_setup()
        signed = read_bytes(served)
        unsigned = os.path.join(self.folder, "unsigned")
        self.machine.unsign(served, unsigned)
        foreign = os.path.join(self.folder, "foreign")
        self.machine.sign(unsigned, foreign, "foreign-codesign")
        tampered = bytearray(signed)
        tampered[len(signed) // 2] ^= 0x01
        cases = [("one byte changed", bytes(tampered),
                  ("the file's digest does not match its signature",
                   "the signature does not verify")),
                 ("unsigned", read_bytes(unsigned), ("the file is not signed",)),
                 ("signed by another CA", read_bytes(foreign),
                  ("does not chain to the pinned CA",))]
        for name, data, reasons in cases:
            with self.subTest(name), EventsServer() as server:
                self.machine.forget_client()
                self.machine.forget_log()
                with open(served, "wb") as out:
                    out.write(data)
                log, error = self.run_failing()
                events = server.events(self.machine.installation_id())
                self.assertEqual(error, "ERROR: Exception occurred: CouldNotInstall")
                rejected = [line for line in log
                            if line.startswith("Setup program signature rejected: ")]
                self.assertEqual(len(rejected), 1, log)
                self.assertTrue(any(reason in rejected[0] for reason in reasons), rejected[0])
                self.assertEqual(self.machine.setup_runs(), [])
                self.assertFalse(os.path.exists(os.path.join(self.machine.temp,
                                                            "QuillmereLoginSetup.exe")))
                names = [e["body"]["type"] for e in events]
                self.assertNotIn("installation_started", names)
                close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
                self.assertEqual(close["error"], "CouldNotInstall")

    @unittest.skipUnless(ON_WINE, "POSIX has no sharing modes: the unit tests show that a held "
                                  "file replaced by its path still runs as checked")
    def test_the_checked_setup_can_be_neither_written_nor_deleted_until_it_has_started(self):
        # A setup large enough that its check takes a moment, during which another program of the
        # user's tries to replace it.
        served = self.served_setup()
        unsigned = os.path.join(self.folder, "unsigned")
        self.machine.unsign(served, unsigned)
        with open(unsigned, "ab") as padded:
            padded.write(bytes(192 << 20))
        self.machine.sign(unsigned, served)
        with open(os.path.join(self.folder, "probe.out"), "w+") as out:
            probe = self.machine.start(
                self.machine.helper("probe_held_file"), self.machine.path(self.machine.temp),
                self.machine.path(os.path.join(self.machine.log_folder(), "installer.log")),
                self.machine.path(os.path.join(self.machine.temp, "QuillmereLoginSetup.runs")),
                "150", stdout=out)
            log = self.run_ok(timeout=300)
            self.assertEqual(probe.wait(timeout=120), 0)
            out.seek(0)
            attempts = json.loads(out.read().strip().splitlines()[-1])
        # The attempts came after the check had begun and before the setup started.
        self.assertTrue(attempts["found"], attempts)
        self.assertFalse(attempts["ran_before"], attempts)
        for attempt in ("write", "open_delete", "delete", "rename"):
            self.assertEqual(attempts[attempt], ERROR_SHARING_VIOLATION, attempts)
        self.assertEqual(len(self.machine.setup_runs()), 1)
        self.assertIn("Starting client: qmclient://start", log)


class SetupFolder(InstallationTest):
    """The setup runs from a folder of its own, made for the run in the temporary folder and
    removed with everything in it when the run ends, however it ends."""

    def test_a_library_planted_in_the_temporary_folder_is_not_loaded_by_the_setup(self):
        # The demo setup loads a "version" library from its own folder, as a setup that does not
        # restrict its DLL search does (tools/demo_setup).
        name = "version" + self.machine.library_suffix
        beside = os.path.join(self.folder, "beside")
        os.makedirs(beside)
        setup = os.path.join(beside, os.path.basename(harness.DEMO_SETUP))
        shutil.copyfile(harness.DEMO_SETUP, setup)
        os.chmod(setup, 0o755)
        for folder in (beside, self.machine.temp):
            shutil.copyfile(self.machine.marker_library(), os.path.join(folder, name))
        self.machine.prefer_planted_library("version")
        # Wine's temporary folder is the prefix's, which later tests use.
        for planted in (name, name + ".loaded"):
            self.addCleanup(lambda path: os.path.exists(path) and os.remove(path),
                            os.path.join(self.machine.temp, planted))
        # Beside the setup, the library is loaded (the setup is told to install nothing).
        self.machine.setup_options(install=False)
        self.assertEqual(self.machine.run(setup), 0)
        self.assertTrue(os.path.exists(os.path.join(beside, name + ".loaded")))
        # In the temporary folder, a whole installation's setup does not load it.
        os.remove(os.path.join(self.machine.temp, "QuillmereLoginSetup.runs"))
        self.machine.setup_options()
        log = self.run_ok()
        self.assertIn("Executing installer", log)
        self.assertEqual(len(self.machine.setup_runs()), 1)
        self.assertFalse(os.path.exists(os.path.join(self.machine.temp, name + ".loaded")))

    def test_nothing_is_left_in_the_temporary_folder_however_the_run_ends(self):
        served = os.path.join(self.content, "zell", "final-ms3", "QuillmereLoginSetup.exe")
        unsigned = os.path.join(self.folder, "unsigned")
        self.machine.unsign(served, unsigned)
        # (name, setup options, whether the served setup is unsigned, closing error)
        cases = [("installed", {}, False, None),
                 ("administrator rights refused", {"exit_code": 2}, False, "CouldNotInstallUac"),
                 ("signature refused", {}, True, "CouldNotInstall")]
        for name, options, unsigned_setup, error in cases:
            with self.subTest(name):
                self.machine.forget_client()
                self.machine.forget_log()
                self.machine.setup_options(**options)
                if unsigned_setup:
                    shutil.copyfile(unsigned, served)
                before = self.machine.temp_entries()
                if error:
                    _, line = self.run_failing()
                    self.assertEqual(line, "ERROR: Exception occurred: " + error)
                else:
                    self.run_ok()
                self.assertEqual(self.machine.temp_entries(), before)

    def plant(self, name):
        """A new folder `name` in the temporary folder, removed with everything in it when the test
        ends."""
        path = os.path.join(self.machine.temp, name)
        os.makedirs(path)
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def test_a_later_run_sweeps_away_old_setup_folders_and_nothing_else(self):
        def setup_name():
            return "QuillmereSetup-" + secrets.token_hex(16)
        temp = self.machine.temp
        # What lies outside the setup folders: a folder with a file, a file that two setup
        # folders' files are second names of (hard links), one of them read-only.
        outside = self.plant("qm-outside-" + secrets.token_hex(4))
        write(os.path.join(outside, "folder", "keep.txt"), "keep")
        write(os.path.join(outside, "shared.txt"), "shared")
        write(os.path.join(outside, "locked.txt"), "locked")
        os.chmod(os.path.join(outside, "locked.txt"), 0o444)
        # Left by earlier runs: a plain one, one with a link of the host's file system to the
        # outside folder (the only folder link Wine 8 can hold; it shows it as a reparse point
        # but opens what it points at), one with hard links to the outside files.
        plain = self.plant(setup_name())
        write(os.path.join(plain, "nested", "QuillmereLoginSetup.exe"), "setup")
        linked = self.plant(setup_name())
        os.symlink(os.path.join(outside, "folder"), os.path.join(linked, "link"))
        hard = self.plant(setup_name())
        os.link(os.path.join(outside, "shared.txt"), os.path.join(hard, "shared.txt"))
        os.link(os.path.join(outside, "locked.txt"), os.path.join(hard, "locked.txt"))
        # Not to be touched: a young setup folder, an old folder of another name, and an old
        # link of a setup folder's name to an old folder outside.
        young = self.plant(setup_name())
        other = self.plant("QuillmereSetup-" + secrets.token_hex(15))
        link = os.path.join(temp, setup_name())
        os.symlink(os.path.join(outside, "folder"), link)
        self.addCleanup(lambda: os.path.lexists(link) and os.remove(link))
        two_days_ago = time.time() - 2 * 24 * 3600
        for path in (plain, linked, hard, other, link, os.path.join(outside, "folder")):
            os.utime(path, (two_days_ago, two_days_ago), follow_symlinks=False)

        log = self.run_ok()
        self.assertIn("Executing installer", log)

        def logged(start, path):
            return any(line.startswith(start) and line.endswith(os.path.basename(path))
                       for line in log)
        removed = [plain]
        # Wine cannot delete a link of the host's file system without deleting what it points at,
        # and Windows no read-only file without making it writable, which would make its outside
        # name writable too: those folders stay there.
        stays = [linked, hard] if ON_WINE else []
        if not ON_WINE:
            removed += [linked, hard]
        for path in removed:
            self.assertFalse(os.path.lexists(path), path)
            self.assertTrue(logged("Removed an old setup folder: ", path), path)
        for path in stays:
            self.assertTrue(os.path.isdir(path), path)
            self.assertTrue(logged("An old setup folder stays: ", path), path)
        for path in (young, other, link):
            self.assertTrue(os.path.lexists(path), path)
            self.assertFalse(logged("Removed", path), path)
        self.assertTrue(os.path.islink(link))
        self.assertEqual(read_text(os.path.join(outside, "folder", "keep.txt")), "keep")
        self.assertEqual(read_text(os.path.join(outside, "shared.txt")), "shared")
        self.assertEqual(read_text(os.path.join(outside, "locked.txt")), "locked")
        self.assertEqual(os.stat(os.path.join(outside, "locked.txt")).st_mode & 0o777, 0o444)

    def test_a_temporary_folder_that_is_no_full_path_ends_the_run_and_makes_nothing(self):
        # The platform gives no temporary folder for a variable that holds no UTF-8 (POSIX) or
        # more than 259 characters (Windows). Neither the version document nor the setup folder
        # lands anywhere then: not in the current folder, not at the root of the drive.
        # The places the setup folder would land in: the root of the current drive (Z: under
        # Wine, the root of the host), drive C:'s root, the current folder.
        roots = ["/", self.cwd] + ([self.machine.drive_c] if ON_WINE else [])

        def setup_folders():
            return {root: [name for name in os.listdir(root) if name.startswith("QuillmereSetup-")]
                    for root in roots}
        before = setup_folders()
        unusable = ("C:\\" + "x" * 300) if ON_WINE else "/tmp/\udcff\udcfe"
        self.addCleanup(self.machine.use_temp_variable(unusable))
        log, error = self.run_failing()
        self.assertEqual(error, "ERROR: Exception occurred: DownloadFailed")
        self.assertIn("The temporary folder is no full path: ", log)
        self.assertNotIn("Downloading client installer", log)
        # Nothing was downloaded: the version document would have gone to the current folder.
        self.assertFalse(any(line.startswith("Downloading http") for line in log), log)
        self.assertEqual(setup_folders(), before)

@unittest.skipUnless(ON_WINE, "DLL search order is a Windows matter")
class DllPlanting(InstallationTest):
    def test_no_dll_beside_the_installer_is_loaded(self):
        folder = os.path.join(self.folder, "Downloads")
        os.makedirs(folder)
        program = os.path.join(folder, os.path.basename(harness.INSTALLER))
        shutil.copyfile(harness.INSTALLER, program)
        loader = os.path.join(folder, "load_library.exe")
        shutil.copyfile(self.machine.helper("load_library"), loader)
        for name in PLANTED_DLLS:
            shutil.copyfile(os.path.join(harness.HELPERS_DIR, "planted_dll.dll"),
                            os.path.join(folder, name + ".dll"))
        # Wine prefers its builtin DLLs; native first, a planted DLL of these names is found.
        self.machine.env["WINEDLLOVERRIDES"] += ";" + ",".join(PLANTED_DLLS) + "=n,b"

        def markers():
            return sorted(f[:-len(".dll.loaded")] for f in os.listdir(folder)
                          if f.endswith(".loaded"))

        # A program that does not restrict its search loads every one of them.
        code, _, _ = self.machine.output(loader, *[name + ".dll" for name in PLANTED_DLLS])
        self.assertEqual(code, 0)
        self.assertEqual(markers(), sorted(PLANTED_DLLS))
        for name in PLANTED_DLLS:
            os.remove(os.path.join(folder, name + ".dll.loaded"))
        # A whole installation by the installer from that folder loads none.
        with EventsServer() as server:
            log = self.run_ok(program)
            events = server.events(self.machine.installation_id())
        self.assertEqual(markers(), [])
        self.assertIn("Executing installer", log)
        self.assertTrue(harness.wait_for(lambda: self.machine.client_launches(), timeout=30))
        close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
        self.assertEqual(close["error"], "success")


if __name__ == "__main__":
    harness.main()
