"""The events journal: every event is written under the user's local application data before it
is sent and removed once the events server has it, so what a run could not deliver (the server
down, the run killed) is sent late by the next run of the same environment, oldest first, each
with its age in the X-Event-Age header and its body unchanged; the journal keeps within 200
entries, 1 MiB and 10 days, and removes what it cannot read."""

import json
import os
import time

import harness
from harness import EventsServer, InstallerTest

# An entry's first lines, before the event's body.
ENTRY_HEAD = "quillmere-event 1\nenvironment=%s\n\n"
HOUR = 3600
# The installation of the entries a test plants (the machine has none before its first run).
PLANTED_ID = "planted-0000-4000-8000-000000000000"


def entry_name(written, number, tag="5eed5eed"):
    """The journal's name of an entry written at `written` (seconds since 1970)."""
    return "%020d-%s-%06d.event" % (int(written * 10000000), tag, number)


class JournalTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.cwd = self.with_log_marker()
        self.events_port = harness.events_address("PRODUCTION")[1]

    def run_logged(self, fails=False):
        """One run that installs the client afresh; returns its log's messages."""
        return self.run_afresh(self.cwd, fails)

    def run_without_server(self):
        with harness.port_lock(self.events_port):
            return self.run_logged()

    def journal(self):
        """The journal's entries, oldest first: (name, environment, body as parsed). An entry
        still being written (".new") is not one yet, and one removed meanwhile is gone."""
        entries = []
        for name in self.machine.journal_entries():
            if not name.endswith(".event"):
                continue
            try:
                with open(os.path.join(self.machine.events_journal_folder(), name),
                          encoding="utf-8") as entry:
                    text = entry.read()
            except FileNotFoundError:
                continue
            head, _, body = text.partition("\n\n")
            environment = head.split("\n")[1].split("=", 1)[1]
            entries.append((name, environment, json.loads(body)))
        return entries

    def plant(self, name, environment, body):
        """Writes an entry as an earlier run would have."""
        folder = self.machine.events_journal_folder()
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as entry:
            entry.write(ENTRY_HEAD % environment + body)

    def not_sent_bodies(self, log):
        """The bodies of the events a run logged as not sent, in order."""
        return [json.loads(line.split("):", 1)[1]) for line in log
                if line.startswith("Event not sent (")]

    @staticmethod
    def planted_body(number):
        return json.dumps({"type": "installer_started", "client_installation_id": PLANTED_ID,
                           "planted": str(number)}, separators=(",", ":"))


class DownAndBack(JournalTest):
    def test_a_run_whose_server_is_down_keeps_its_events_and_the_next_delivers_them(self):
        first = self.run_without_server()
        lost = self.not_sent_bodies(first)
        self.assertGreaterEqual(len(lost), 8, first)
        self.assertIn("Events kept for the next run: %d" % len(lost), first)
        # Each event the run could not deliver is in the journal, as it was sent, in order.
        journal = self.journal()
        self.assertEqual([body for _, _, body in journal], lost)
        self.assertEqual({environment for _, environment, _ in journal}, {"PRODUCTION"})
        written = time.time()
        time.sleep(2)
        with EventsServer() as server:
            second = self.run_logged()
            late = server.late_events(self.machine.installation_id())
            own = server.events(self.machine.installation_id())
        took = time.time() - written
        # Every late event once, in order, with its age; and the run's own events as well.
        self.assertEqual([event["body"] for event in late], lost)
        for event in late:
            self.assertGreaterEqual(event["age"], 2)
            self.assertLessEqual(event["age"], took + 1)
        self.assertEqual(len(own), len(lost), own)
        self.assertEqual(own[-1]["body"]["type"], "installer_close")
        self.assertIn("Late events: %d sent, 0 dropped, 0 kept" % len(lost), second)
        self.assertFalse(any(line.startswith("Events kept for the next run") for line in second))
        # Nothing is left: the journal's folder is gone with the installer's emptied one.
        self.assertFalse(os.path.exists(self.machine.events_journal_folder()))
        self.assertFalse(os.path.exists(os.path.dirname(self.machine.events_journal_folder())))

    def test_a_run_with_every_event_delivered_leaves_no_journal(self):
        with EventsServer() as server:
            log = self.run_logged()
            own = server.events(self.machine.installation_id())
        self.assertEqual(own[-1]["body"]["type"], "installer_close")
        self.assertFalse(any(line.startswith(("Late events:", "Events kept for the next run"))
                             for line in log), log)
        self.assertFalse(os.path.exists(self.machine.events_journal_folder()))

    def test_a_run_killed_in_the_middle_keeps_what_it_had_not_sent(self):
        # The events server takes the requests and never answers; the setup's download stalls,
        # and the run is killed there.
        setup = "/zell/final-ms3/QuillmereLoginSetup.exe"
        self.downloads.faults({setup: {"mode": "stall", "after": 4096, "times": 1}})
        self.machine.forget_client()
        with EventsServer("PRODUCTION", "--never-answer"):
            process = self.machine.start(harness.INSTALLER, cwd=self.cwd)
            try:
                harness.wait_for(lambda: any("installer_client_download_start" in json.dumps(b)
                                             for _, _, b in self.journal()), timeout=60)
            finally:
                process.kill()
                process.wait()
            self.machine.wait_idle()
        kept = [body for _, _, body in self.journal()]
        self.assertEqual([body["type"] for body in kept][:2],
                         ["installer_started", "installer_system_information"])
        self.assertIn("installer_client_download_start", [body["type"] for body in kept])
        self.downloads.control("/__reset", {})
        with EventsServer() as server:
            log = self.run_logged()
            late = server.late_events(self.machine.installation_id())
        self.assertEqual([event["body"] for event in late], kept)
        self.assertIn("Late events: %d sent, 0 dropped, 0 kept" % len(kept), log)
        self.assertEqual(self.machine.journal_entries(), [])


class WhatTheJournalHolds(JournalTest):
    def test_damaged_entries_go_and_other_environments_stay(self):
        now = time.time()
        self.plant(entry_name(now - 3 * HOUR, 0), "PRODUCTION", self.planted_body(0))
        self.plant(entry_name(now - 2 * HOUR, 1), "PRODUCTION", "{\"type\":\"installer_sta")
        self.plant(entry_name(now - 2 * HOUR, 2), "DEV", self.planted_body(2))
        self.plant(entry_name(now - HOUR, 3), "PRODUCTION", self.planted_body(3))
        # Past 10 days: dropped unsent.
        self.plant(entry_name(now - 11 * 24 * HOUR, 4), "PRODUCTION", self.planted_body(4))
        with EventsServer() as server, EventsServer("DEV") as dev:
            log = self.run_logged()
            late = server.late_events(PLANTED_ID)
            dev_events = dev.all_events()
        self.assertEqual([json.dumps(e["body"], separators=(",", ":")) for e in late],
                         [self.planted_body(0), self.planted_body(3)])
        self.assertLessEqual(abs(late[0]["age"] - 3 * HOUR), 60)
        self.assertLessEqual(abs(late[1]["age"] - HOUR), 60)
        self.assertEqual(dev_events, [])
        self.assertIn("Late events: 2 sent, 2 dropped, 1 kept", log)
        self.assertEqual(self.machine.journal_entries(), [entry_name(now - 2 * HOUR, 2)])

    def test_refused_for_good_is_dropped_and_a_server_error_keeps_the_rest(self):
        now = time.time()
        for number in range(3):
            self.plant(entry_name(now - HOUR + number, number), "PRODUCTION",
                       self.planted_body(number))
        with EventsServer("PRODUCTION", "--late-status", "503") as server:
            log = self.run_logged()
            tried = server.late_events(PLANTED_ID)
        # The first failure ends the late sending for this run: one try, three kept.
        self.assertEqual(len(tried), 1)
        self.assertIn("Late events: 0 sent, 0 dropped, 3 kept", log)
        self.assertEqual(len(self.machine.journal_entries()), 3)
        with EventsServer("PRODUCTION", "--late-status", "400") as server:
            log = self.run_logged()
            tried = server.late_events(PLANTED_ID)
        self.assertEqual(len(tried), 3)
        self.assertIn("Late events: 0 sent, 3 dropped, 0 kept", log)
        self.assertEqual(self.machine.journal_entries(), [])

    def test_many_late_events_all_go_within_the_ends_wait(self):
        # A run that installs in a blink still sends everything earlier runs left: the late
        # events go on within the end's wait, as the run's own events do.
        now = time.time()
        for number in range(150):
            self.plant(entry_name(now - HOUR + number, number), "PRODUCTION",
                       self.planted_body(number))
        with EventsServer() as server:
            log = self.run_logged()
            late = server.late_events(PLANTED_ID)
        self.assertEqual([json.dumps(e["body"], separators=(",", ":")) for e in late],
                         [self.planted_body(number) for number in range(150)])
        self.assertIn("Late events: 150 sent, 0 dropped, 0 kept", log)
        self.assertFalse(os.path.exists(self.machine.events_journal_folder()))

    def test_a_full_journal_drops_the_oldest(self):
        now = time.time()
        planted = [entry_name(now - 2 * HOUR + number, number) for number in range(200)]
        for number, name in enumerate(planted):
            self.plant(name, "PRODUCTION", self.planted_body(number))
        log = self.run_without_server()
        own = len(self.not_sent_bodies(log))
        entries = self.machine.journal_entries()
        self.assertEqual(len(entries), 200)
        self.assertEqual(entries[:200 - own], planted[own:])
        self.assertIn("Late events: 0 sent, %d dropped, %d kept" % (own, 200 - own), log)


class RefusingServer(JournalTest):
    def test_a_server_that_takes_nothing_keeps_the_journal_bounded_over_20_runs(self):
        with EventsServer("PRODUCTION", "--status", "503") as server:
            for run in range(20):
                with self.subTest(run=run):
                    self.run_logged()
                    entries = self.machine.journal_entries()
                    folder = self.machine.events_journal_folder()
                    size = sum(os.path.getsize(os.path.join(folder, name)) for name in entries)
                    self.assertLessEqual(len(entries), 200)
                    self.assertLessEqual(size, 1024 * 1024)
                    self.assertTrue(all(name.endswith(".event") for name in entries), entries)
            tried = len(server.late_events(self.machine.installation_id()))
        # The journal filled up to its bound, and each run tried one late event at most.
        self.assertEqual(len(entries), 200)
        self.assertLessEqual(tried, 19)


if __name__ == "__main__":
    harness.main()
