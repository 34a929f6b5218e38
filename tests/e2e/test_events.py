"""Telemetry of a run: the events that reach the development events server of the environment
that installer.ini selects, their envelope and wire form, the "Sent event:" lines of the log, and
what a slow, silent or missing server does to the run."""

import json
import os
import shutil
import socket
import subprocess
import time

import harness
from harness import ON_WINE, EventsServer, InstallerTest, messages

# The events of a run that installs the client, in the order the run raises them (the version
# document's download, then its signature file's).
RAISED_ORDER = ["installer_started", "installer_system_information", "STUB_INSTALLER_STARTED",
                "installer_download_performed", "installer_download_performed",
                "installer_client_download_start",
                "installer_download_performed", "installer_client_downloaded",
                "installation_started", "installation_done", "installer_close"]
RUN_EVENTS = sorted(RAISED_ORDER)
BETA_WORD = "inkwell-beta-x5f9"
# The beginnings of the lines that telemetry writes of itself.
TELEMETRY_LINES = ("Sent event:", "Event not sent (", "Events dropped at the end of the run: ",
                   "Events kept for the next run: ", "Late events: ", "Sent late event (",
                   "Late event not sent (", "Late event dropped (")


def wire_form(body):
    """The installer's serialization of `body`: compact, keys sorted, raw UTF-8."""
    return json.dumps(body, sort_keys=True, separators=(",", ":"), ensure_ascii=False)


class EventsTest(InstallerTest):
    def program(self, environment=None, channel_word=None):
        """A copy of the installer in a folder of its own, with an installer.ini beside it that
        selects `environment` (and the channel of `channel_word`); returns its path."""
        folder = os.path.join(self.folder, "program")
        os.makedirs(folder, exist_ok=True)
        program = os.path.join(folder, os.path.basename(harness.INSTALLER))
        shutil.copy(harness.INSTALLER, program)
        harness.write_installer_ini(folder, environment, channel_word)
        return program

    def run_logged(self, program, timeout=120, fails=False):
        """Runs `program` from the test's folder with the log on (closing the window of a run
        that `fails`); returns the log's messages."""
        cwd = self.with_log_marker()
        # Every run finds the client not installed and installs it.
        self.machine.forget_client()
        run = self.run_failing_installer if fails else self.run_installer
        self.assertEqual(run(cwd=cwd, program=program, timeout=timeout), 0)
        return messages(self.machine.log_lines())

    def own_events(self, server):
        return server.events(self.machine.installation_id())

    def sent_lines(self, log):
        return [line[len("Sent event:"):] for line in log if line.startswith("Sent event:")]

    def run_lines(self, log):
        """The log without telemetry's own lines (an event sent, not sent, or dropped, the
        events journal's)."""
        return [line for line in log if not line.startswith(TELEMETRY_LINES)]


class Delivery(EventsTest):
    def test_a_run_reports_to_the_environment_that_installer_ini_selects(self):
        for environment in ("DEV", "INTEGRATION", "SANDBOX", "PRODUCTION"):
            with self.subTest(environment), EventsServer(environment) as server:
                log = self.run_logged(self.program(environment, BETA_WORD))
                events = self.own_events(server)
                self.assertEqual(sorted(e["body"]["type"] for e in events), RUN_EVENTS)
                for event in events:
                    body = event["body"]
                    self.assertLessEqual(harness.ENVELOPE_KEYS, set(body), body)
                    self.assertEqual(body["update_channel_string"], "BETA")
                    self.assertEqual(event["subject"]["commonName"], "Quillmere Installer")
                close = next(e["body"] for e in events if e["body"]["type"] == "installer_close")
                self.assertEqual(close["error"], "success")
                self.assertEqual(close["installer_installed"], "1")
                self.assertLess(int(close["duration"]), 120000)
                # They arrived in the order the run raised them.
                self.assertEqual([e["body"]["type"] for e in events], RAISED_ORDER)
                # Every answer was 200: one log line per event, holding its wire form.
                sent = self.sent_lines(log)
                self.assertEqual(sorted(sent), sorted(wire_form(e["body"]) for e in events))
                self.assertTrue(all(line.startswith("{") for line in sent))

    def test_events_of_the_system_and_the_missing_campaign(self):
        with EventsServer() as server:
            self.run_logged(self.program())
            events = {e["body"]["type"]: e["body"] for e in self.own_events(server)}
        system = events["installer_system_information"]
        self.assertEqual(set(system) - harness.ENVELOPE_KEYS,
                         {"emulated_windows_version", "memoryinfo", "osinfo"})
        self.assertEqual(system["update_channel_string"], "FINAL")
        self.assertEqual(set(system["osinfo"]), {"build", "major", "minor", "sp_major",
                                                 "sp_minor", "name", "version_name"})
        self.assertEqual(system["osinfo"]["version_name"], "%s.%s.%s" % (
            system["osinfo"]["major"], system["osinfo"]["minor"], system["osinfo"]["build"]))
        if ON_WINE:
            self.assertNotEqual(system["osinfo"]["name"], "Unknown Windows")
        self.assertEqual(set(system["memoryinfo"]),
                         {"load", "total", "available", "s_total", "s_available"})
        self.assertGreater(int(system["memoryinfo"]["total"]), 0)
        self.assertEqual(system["emulated_windows_version"], "")
        # This copy carries no download tag.
        campaign = events["STUB_INSTALLER_STARTED"]
        for key in ("game_id", "game_locale", "google_client_id", "injection_id"):
            self.assertEqual(campaign[key], "--none--")

    def test_other_answers_than_200_take_the_event_but_log_it_as_not_sent_only_when_refused(self):
        # Another 2xx status: the server took the event, which is not logged as sent; an error
        # status: each event is logged as not sent, with the status. (The development server's
        # 204 carries a body, against the rules, which libcurl then reads as the next answer on
        # the connection: how many of those it refuses is libcurl's matter, not checked here.)
        for status, refused in (("201", False), ("204", None), ("500", True)):
            with self.subTest(status), EventsServer("DEV", "--status", status) as server:
                log = self.run_logged(self.program("DEV"))
                self.assertEqual(sorted(e["body"]["type"] for e in self.own_events(server)),
                                 RUN_EVENTS)
                self.assertEqual(self.sent_lines(log), [])
                not_sent = [line for line in log if line.startswith("Event not sent (")]
                if refused is not None:
                    self.assertEqual(len(not_sent), len(RUN_EVENTS) if refused else 0, log)
                    self.assertTrue(all(line.startswith("Event not sent (HTTP status %s):{"
                                                        % status) for line in not_sent), not_sent)
                self.assertEqual(self.run_lines(log)[-2:],
                                 ["Waiting for events being sent.", "Quitting"])


class EarlyEvents(EventsTest):
    def test_the_closing_event_of_a_run_stopped_before_telemetry_arrives(self):
        # The identifier must exist already: the locked run stops before it is made.
        self.assertEqual(self.run_installer(), 0)
        holder = self.machine.start(self.machine.helper("hold_mutex"), stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)
        try:
            self.assertEqual(holder.stdout.readline().strip(), "held")
            with EventsServer("SANDBOX") as server:
                log = self.run_logged(self.program("SANDBOX", BETA_WORD), fails=True)
                events = self.own_events(server)
        finally:
            holder.stdin.close()
            holder.wait(timeout=30)
            holder.stdout.close()
        self.assertNotIn("Initializing monitoring system", log)
        self.assertEqual([e["body"]["type"] for e in events], ["installer_close"])
        close = events[0]["body"]
        self.assertEqual(close["error"], "SingleInstanceOnly")
        # Before the configuration was read, the channel is FINAL; the run was measured.
        self.assertEqual(close["update_channel_string"], "FINAL")
        self.assertLess(int(close["duration"]), 120000)
        self.assertEqual(self.sent_lines(log), [wire_form(close)])

    @harness.unittest.skipUnless(ON_WINE, "the Windows version guard needs Wine's version setting")
    def test_a_refused_old_windows_reports_its_platform(self):
        program = self.program("DEV")
        name = os.path.basename(program)
        key = "Software\\Wine\\AppDefaults\\" + name
        self.machine.reg_add("HKCU", key, "Version", "winxp")
        try:
            with EventsServer("DEV") as server:
                cwd = self.with_log_marker()
                process = self.machine.start(program, cwd=cwd)
                windows = harness.wait_for(lambda: harness.find_windows("^Error$"), timeout=60)
                self.assertTrue(windows, "no error dialog appeared")
                subprocess.run(["xdotool", "key", "--window", windows[0], "Return"], check=False)
                if harness.wait_for(lambda: process.poll() is not None, timeout=10) is None:
                    subprocess.run(["xdotool", "windowactivate", "--sync", windows[0]],
                                   check=False)
                    subprocess.run(["xdotool", "key", "Return"], check=False)
                self.assertEqual(process.wait(timeout=60), 0)
                events = self.own_events(server)
        finally:
            self.machine.reg_delete("HKCU", key)
        bodies = {e["body"]["type"]: e["body"] for e in events}
        self.assertEqual(sorted(bodies), ["installer_close", "installer_unsupported_platform"])
        platform = bodies["installer_unsupported_platform"]
        self.assertEqual(platform["sys_name"], "Windows XP")
        self.assertRegex(platform["sys_identifier"], r"^5\.1\.\d+$")
        self.assertEqual(platform["emulated_windows_version"], "")
        self.assertEqual(bodies["installer_close"]["error"], "WinXPShutdown")
        # Before Vista the log is written to the current directory.
        log = messages(self.machine.log_lines(os.path.join(cwd, "installer.log")))
        self.assertEqual(len(self.sent_lines(log)), 2)


class SlowAndMissingServers(EventsTest):
    def test_without_a_server_the_run_ends_as_before(self):
        address, port = harness.events_address("PRODUCTION")
        with harness.port_lock(port):
            log = self.run_logged(self.program())
        self.assertEqual(self.sent_lines(log), [])
        self.assertFalse(any(line.startswith("ERROR") for line in log), log)
        self.assertEqual(self.run_lines(log)[-2:], ["Waiting for events being sent.", "Quitting"])
        # Every event of the run is logged as not sent: nothing listened.
        not_sent = [line for line in log if line.startswith("Event not sent (")]
        self.assertEqual(len(not_sent), len(RUN_EVENTS), log)

    def test_the_run_ends_only_after_the_last_event_was_answered(self):
        # The events go out one at a time, and the run's end waits 10 s at most for those still
        # pending: ten answers of 0.4 s each fit in that with room for a slow (sanitized, loaded)
        # machine, where answers of a whole second each did not always.
        with EventsServer("DEV", "--delay", "0.4") as server:
            log = self.run_logged(self.program("DEV"))
            self.assertEqual(len(self.own_events(server)), len(RUN_EVENTS))
        waiting = log.index("Waiting for events being sent.")
        # Each answer is delayed: the last ones come in while the run waits for them, and every
        # one before the program quits.
        self.assertEqual(len(self.sent_lines(log)), len(RUN_EVENTS))
        self.assertGreaterEqual(len(self.sent_lines(log[waiting:])), 1)
        self.assertEqual(self.run_lines(log)[-1], "Quitting")

    def test_the_closing_event_keeps_its_share_of_the_end_behind_a_slow_server(self):
        # The first request is never answered and every later answer takes 3 s: at the end of the
        # run the first is still in flight and all the others wait behind it, far more than the
        # end's 10 s could carry in order. The earlier ones get the first half of the wait, the
        # closing event the second: it is answered, and the log counts the ones dropped.
        with EventsServer("DEV", "--hold-first", "--delay", "3") as server:
            log = self.run_logged(self.program("DEV"))
            events = self.own_events(server)
        waiting = log.index("Waiting for events being sent.")
        sent = [json.loads(line)["type"] for line in self.sent_lines(log)]
        self.assertEqual(sent[-1:], ["installer_close"], log)
        self.assertGreaterEqual(len(RAISED_ORDER) - len(self.sent_lines(log[:waiting])), 5, log)
        dropped = [line for line in log if line.startswith("Events dropped")]
        self.assertEqual(len(dropped), 1, log)
        self.assertGreaterEqual(int(dropped[0].rsplit(" ", 1)[1]), 1)
        # What arrived came in the order the run raised it, the closing event last.
        arrived = [e["body"]["type"] for e in events]
        self.assertEqual(arrived, [t for t in RAISED_ORDER if t in arrived][:len(arrived)])
        self.assertEqual(arrived[-1], "installer_close")
        self.assertEqual(self.run_lines(log)[-1], "Quitting")

    def test_a_request_never_answered_gives_up_and_the_others_still_arrive(self):
        # The version document comes late, so that the held transfer reaches its 30 s limit while
        # the run is still going (at the end of the run, pending events get 10 s at most).
        self.downloads.faults({"/zell/final-ms3/clientversioninfo.json":
                               {"mode": "delay", "seconds": 35, "times": 1}})
        with EventsServer("INTEGRATION", "--hold-first") as server:
            started = time.monotonic()
            log = self.run_logged(self.program("INTEGRATION"), timeout=300)
            elapsed = time.monotonic() - started
            events = self.own_events(server)
        self.assertEqual(sorted(e["body"]["type"] for e in events), RUN_EVENTS)
        held, later = events[0], events[1:]
        sent = self.sent_lines(log)
        self.assertEqual(sorted(sent), sorted(wire_form(e["body"]) for e in later))
        self.assertNotIn(wire_form(held["body"]), sent)
        # The others waited for the held transfer's 30 seconds, and not much more.
        self.assertGreater(min(e["time"] for e in later) - held["time"], 25)
        self.assertLess(elapsed, 150)
        self.assertFalse(any(line.startswith("Events dropped") for line in log), log)

    def test_a_server_that_never_answers_delays_the_end_of_a_run_by_ten_seconds_at_most(self):
        # The bound: the program ends within 15 s of the line that begins the wait (10 s
        # for the events, the rest a margin for a loaded machine).
        bound = 15
        program = self.program("DEV")
        cwd = self.with_log_marker()
        self.machine.forget_client()
        with EventsServer("DEV", "--never-answer") as server:
            # The first run installs the client; the second, started as soon as the first has
            # ended, finds the single-instance lock free and opens the client.
            for run in ("first", "second"):
                with self.subTest(run):
                    self.machine.forget_log()
                    process = self.machine.start(program, cwd=cwd)
                    waited = self.seconds_from_wait_to_end(process, bound)
                    log = messages(self.machine.log_lines())
                    self.assertLess(waited, bound)
                    self.assertEqual(process.returncode, 0)
                    self.assertFalse(any(line.startswith("ERROR") for line in log), log)
                    self.assertTrue(any(line.startswith("Starting client: ") for line in log))
                    # Every event reached the server, none was answered: each one still pending
                    # when the time was up is counted in the log.
                    dropped = [line for line in log if line.startswith("Events dropped")]
                    self.assertEqual(len(dropped), 1, log)
                    self.assertRegex(dropped[0], r"^Events dropped at the end of the run: [1-9]")
                    self.assertEqual(self.run_lines(log)[-1], "Quitting")
            self.assertTrue(self.own_events(server))

    @harness.unittest.skipUnless(os.environ.get("QM_ISOLATED_NAMESPACE"),
                                 "needs a network namespace of its own (tests/isolated)")
    def test_a_slow_name_lookup_delays_the_end_of_a_run_by_ten_seconds_at_most(self):
        # The user's proxy is a host whose name takes 25 s to look up (a name server that never
        # answers, waited for 25 s): every event goes through it, the downloads go direct. No
        # lookup may hold the end of the run past its bound, nor the process (and its
        # single-instance lock) after it.
        bound = 15
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as silent:
            silent.bind(("127.0.0.1", 53))
            resolv_conf = os.path.join(self.folder, "resolv.conf")
            with open(resolv_conf, "w") as conf:
                conf.write("nameserver 127.0.0.1\noptions timeout:25 attempts:1\n")
            self.addCleanup(self.machine.use_proxy_settings("slow-proxy.example:3128",
                                                            "127.0.0.1;<-loopback>"))
            self.machine.forget_client()
            self.machine.forget_log()
            cwd = self.with_log_marker()
            with EventsServer("PRODUCTION"):
                process = self.machine.start_with_name_server_file(resolv_conf, self.program(),
                                                                   cwd=cwd)
                waited = self.seconds_from_wait_to_end(process, bound)
        log = messages(self.machine.log_lines())
        self.assertTrue(any(line.startswith("Using proxy: http://slow-proxy.example:3128 for "
                                            "https://") for line in log), log)
        self.assertTrue(any(line.startswith("Starting client: ") for line in log), log)
        self.assertLess(waited, bound)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(self.run_lines(log)[-1], "Quitting")

    def seconds_from_wait_to_end(self, process, bound):
        """The seconds from the log's "Waiting for events being sent." to the end of the started
        `process`; fails when the wait never begins or the process still runs `bound` + 30 s after
        it (and then ends it)."""
        try:
            waiting = harness.wait_for(self.logged_wait, timeout=180, interval=0.1)
            self.assertTrue(waiting, "the run never began its wait for the events")
            began = time.monotonic()
            try:
                process.wait(timeout=bound + 30)
            except subprocess.TimeoutExpired:
                self.fail("the program still ran %d s after the wait began" % (bound + 30))
            return time.monotonic() - began
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()

    def logged_wait(self):
        try:
            return b"Waiting for events being sent." in self.machine.log_bytes()
        except FileNotFoundError:
            return False


if __name__ == "__main__":
    harness.main()
