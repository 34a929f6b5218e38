"""A campaign's download installing the client, as a user gets it: a copy of the signed installer
tagged with qmtag (game 123, German locale, an analytics client id, an injection id) fetches the
version document and the signed demo setup from the development download server, runs the setup,
and opens the client with the game's login URL, while the production events server (mutual TLS)
records the telemetry, the campaign's event among it. The window is watched throughout and
photographed during the download. The registry is read in the 32-bit view, the one the program
and the setup write (on a 64-bit Windows their machine-wide keys lie under WOW6432Node).

Only the shipped 32-bit program carries a download tag: the test is one of the --tag-tests
(harness.needs_tag). It also runs in the emulated PC of tests/pe32."""

import json
import os
import subprocess
import time

import harness
from harness import EventsServer
from test_installation import (DOCUMENT, INSTALLATION_GROUPS, SETUP, STATUSES, InstallationTest,
                               event_name)

LOGIN_URL = "qmclient://game-login?game=123&region=de-DE"
CLIENT_ID = "GA1.2.1234567890.1700000000"
INJECTION = "inj-demo-42"
CAMPAIGN = {"game_id": "123", "game_locale": "deu_deu", "google_client_id": CLIENT_ID,
            "injection_id": INJECTION}
MAIN_KEY = "SOFTWARE\\Quillworks\\QuillmereClient\\MainApp"
SCHEME_COMMAND_KEY = "Software\\Classes\\qmclient\\shell\\open\\command"
PHOTOGRAPH = "campaign-installation-download"


def photograph(state, path):
    """Saves the window of a window probe `state`, cut from the screen, as the PNG `path`."""
    left, top, right, bottom = state["rect"]
    subprocess.run(["import", "-window", "root", "-crop",
                    "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", path],
                   check=False, capture_output=True, timeout=60)


def picture_facts(path):
    """(width, height, number of colours) of the picture at `path`, as ImageMagick reads it."""
    out = subprocess.run(["identify", "-format", "%w %h %k", path], capture_output=True,
                         text=True, timeout=60)
    return tuple(int(value) for value in out.stdout.split()) if out.returncode == 0 else None


def write_summary(watcher, events, launches, picture):
    """Writes what the run showed to QM_ARTIFACTS/campaign-installation.json, for people and for
    tests/pe32/demo: the statuses with the highest progress seen during each, the events' types,
    the campaign's events, the URLs the client was opened with, the photograph (None without)."""
    statuses = []
    for state in watcher.states:
        status = state["texts"][1] if len(state["texts"]) >= 2 else None
        if status and (not statuses or statuses[-1][0] != status):
            statuses.append([status, 0])
        if status:
            statuses[-1][1] = max(statuses[-1][1], state.get("progress") or 0)
    summary = {"statuses": statuses, "events": [event_name(e["body"]) for e in events],
               "campaign_events": [e["body"] for e in events
                                   if e["body"]["type"] == "STUB_INSTALLER_STARTED"],
               "client_opened_with": launches,
               "photograph": picture if watcher.photographed else None}
    with open(os.path.join(harness.ARTIFACTS, "campaign-installation.json"), "w") as out:
        json.dump(summary, out, indent=2)


class PhotographingWatcher(harness.WindowWatcher):
    """Watches the installer's window like harness.WindowWatcher and photographs it once, as the
    PNG `path`, while it shows the client download under way (the bar between 10 and 90 %)."""

    def __init__(self, machine, path):
        super().__init__(machine)
        self.path = path
        self.photographed = None

    def watch(self):
        while not self.stopped:
            state = self.machine.window_state(self.title)
            if state:
                self.states.append(state)
                if (self.photographed is None and STATUSES[2] in state["texts"]
                        and 10 <= (state.get("progress") or 0) <= 90):
                    photograph(state, self.path)
                    self.photographed = state
            time.sleep(self.interval)


@harness.needs_tag
class CampaignInstallation(InstallationTest):
    def test_a_tagged_download_installs_the_client_and_opens_the_game_login(self):
        program = self.tagged_installer(INJECTION)
        # Slow enough phases that the window can be watched in each: a late version document, a
        # download of about ten seconds, a setup that takes a few.
        setup_bytes = os.path.getsize(harness.DEMO_SETUP)
        self.downloads.faults({DOCUMENT: {"mode": "delay", "seconds": 3, "times": 1},
                               SETUP: {"mode": "slow", "rate": max(setup_bytes // 10, 20000),
                                       "times": 1}})
        self.machine.setup_options(progress_steps=20, step_ms=150)
        os.makedirs(harness.ARTIFACTS, exist_ok=True)
        picture = os.path.join(harness.ARTIFACTS, PHOTOGRAPH + ".png")
        if os.path.exists(picture):
            os.remove(picture)
        with EventsServer() as server:
            with PhotographingWatcher(self.machine, picture) as watcher:
                log = self.run_ok(program)
            installation_id = self.machine.installation_id()
            events = server.events(installation_id)
        harness.wait_for(self.machine.client_launches, timeout=60)
        write_summary(watcher, events, self.machine.client_launches(), picture)
        self.assertIn("Starting client: " + LOGIN_URL, log)
        self.assertEqual(self.machine.client_launches(), [LOGIN_URL])
        self.assert_window(watcher, picture)
        self.assert_events(events)
        self.assert_registry(installation_id)

    def assert_window(self, watcher, picture):
        """The statuses in their order, the download's progress, and its photograph."""
        shown = watcher.shown(STATUSES)
        # The manifest status shows for a moment only; the others while work is done.
        self.assertEqual([s for s in STATUSES if s in shown], shown)
        self.assertIn(STATUSES[0], shown)
        self.assertEqual(shown[-2:], STATUSES[2:])
        self.assertTrue(watcher.photographed, "the window was not seen during the download")
        left, top, right, bottom = watcher.photographed["rect"]
        facts = picture_facts(picture)
        self.assertIsNotNone(facts, "no photograph at " + picture)
        width, height, colours = facts
        self.assertEqual((width, height), (right - left, bottom - top))
        # A drawn window (text, bar, icon), not an empty rectangle.
        self.assertGreater(colours, 8)

    def assert_events(self, events):
        """Every event of a first installation in the order of its phases, the campaign's own
        event once with the tag's values, and a successful close."""
        names = [event_name(e["body"]) for e in events]
        self.assertEqual(sorted(names), sorted(set().union(*INSTALLATION_GROUPS)))
        group_of = {name: i for i, group in enumerate(INSTALLATION_GROUPS) for name in group}
        self.assertEqual([group_of[n] for n in names], sorted(group_of[n] for n in names))
        campaign = [{key: e["body"].get(key) for key in CAMPAIGN}
                    for e in events if e["body"]["type"] == "STUB_INSTALLER_STARTED"]
        self.assertEqual(campaign, [CAMPAIGN])
        close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
        self.assertEqual((close["error"], close["installer_installed"]), ("success", "1"))

    def assert_registry(self, installation_id):
        """What the run and the setup recorded, read in the 32-bit view (the harness's)."""
        self.assertTrue(installation_id)
        self.assertEqual(self.machine.reg_query("HKCU", MAIN_KEY, "InstallationId"),
                         installation_id)
        self.assertEqual(self.machine.reg_query("HKCU", MAIN_KEY, "GoogleClientId"), CLIENT_ID)
        # The setup's uninstall entry names its folder with the trailing separator setups write;
        # the client it installed there is the one the URL scheme starts.
        uninstall = harness.UNINSTALL_KEY.split("\\", 1)[1]
        location = self.machine.reg_query("HKLM", uninstall, "InstallLocation")
        self.assertRegex(location or "", r"^C:\\.+\\Quillworks\\Quillmere Client\\$")
        folder = os.path.join(self.machine.drive_c, *location[3:].split("\\"))
        self.assertTrue(os.path.samefile(folder, self.machine.client_folder()), folder)
        command = self.machine.reg_query("HKCU", SCHEME_COMMAND_KEY, "")
        self.assertEqual(command, '"%sqmclient.exe" "%%1"' % location)


if __name__ == "__main__":
    harness.main()
