#!/usr/bin/env python3
"""The soak's judge (tests/soak/checks.py) against runs made up here: a run that kept every
invariant passes, and each way a run can go wrong is caught by the invariant that names it, while
what a fault explains (a killed run's leftovers, a restart the server forced, a slow events server)
is not taken for a breach."""

import copy
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import catalogue  # noqa: E402
import checks  # noqa: E402

SIZE = 8 << 20
MIB = 1 << 20
DIGEST = "ab" * 32
URL = "http://127.0.0.1:18080/zell/final-ms3/QuillmereLoginSetup.exe"
ETAG = '"1-800000"'


def plan(**changes):
    base = {"seed": 1, "build": "native", "program": "installer", "setup_bytes": SIZE,
            "checks": True, "faults": ["http_500"], "server": {}, "flip": None,
            "invalid_host": False, "events": {"mode": "healthy"}, "proxy": None, "disk": None,
            "kill": None, "runs": 1}
    base.update(changes)
    return base


def request(file="setup", sent=SIZE, range_="", status=200, fault=None, after=None, agent="",
            last=100.5):
    return {"file": file, "sent": sent, "range": range_, "status": status, "fault": fault,
            "after": after, "agent": agent, "last": last}


def run(index=0, start=100.0, end=102.0, **changes):
    base = {"index": index, "killed": False, "hung": False, "start": start, "end": end,
            "exit_code": 0, "sanitizer": [], "setup_runs": 1, "launches": 1,
            "launch_time": end - 0.2, "log_error": "", "temp_new": [], "kept": {"entries": []},
            "requests": [0, 3]}
    base.update(changes)
    return base


def installed_facts():
    """One run that fetched the setup in two transfers (a cut at 3 MiB, then the rest), ran it
    and started the client."""
    return {
        "setup": {"size": SIZE, "sha256": DIGEST, "served_sha256": DIGEST, "url": URL,
                  "etags": [ETAG]},
        "in_flight": 12 << 20,
        "runs": [run(requests=[0, 4])],
        "requests": [request("document", 300), request("signature", 144),
                     request(sent=3 << 20, fault="cut", after=3 << 20),
                     request(sent=SIZE - (3 << 20), range_="bytes=%d-" % (3 << 20), status=206)],
        "watched": [{"index": 0, "started": 101.0, "digest": DIGEST, "size": SIZE}],
        "setup_run_lines": ["/VERYSILENT"],
        "events": [{"time": 101.8, "type": "installer_close", "error": "success"}],
        "client_installed": True,
    }


def failed_facts(error="DownloadFailed", code="QM-102-0"):
    """One run whose setup download failed at 3 MiB, keeping what it had."""
    facts = installed_facts()
    facts["requests"] = facts["requests"][:3]
    facts["runs"] = [run(setup_runs=0, launches=0, launch_time=None, error_shown=101.5,
                         error_closed=101.5, error_code=code, log_error=error, shown_error=error,
                         requests=[0, 3],
                         kept={"entries": ["Download", "Download/download.partial",
                                           "Download/download.record"],
                               "partial": {"size": 3 << 20, "prefix": True},
                               "record": {"url": URL, "validator": ETAG, "total": str(SIZE),
                                          "held": str(3 << 20)}})]
    facts["watched"], facts["setup_run_lines"] = [], []
    facts["events"] = [{"time": 101.6, "type": "installer_close", "error": error}]
    facts["client_installed"] = False
    return facts


def broken(plan_, facts):
    return sorted({v["invariant"] for v in checks.evaluate(plan_, facts)})


class KeptInvariants(unittest.TestCase):
    def test_an_installation_and_a_failure_that_kept_their_rules_pass(self):
        self.assertEqual(checks.evaluate(plan(), installed_facts()), [])
        self.assertEqual(checks.evaluate(plan(), failed_facts()), [])


class TheSetup(unittest.TestCase):
    def test_a_setup_of_other_bytes_is_caught(self):
        facts = installed_facts()
        facts["watched"][0]["digest"] = "cd" * 32
        self.assertEqual(broken(plan(), facts), ["setup_bytes"])

    def test_a_setup_run_that_was_not_hashed_is_reported(self):
        facts = installed_facts()
        facts["watched"] = []
        self.assertEqual(broken(plan(), facts), ["setup_bytes"])

    def test_two_setup_runs_are_caught(self):
        facts = installed_facts()
        facts["setup_run_lines"] *= 2
        facts["watched"] *= 2
        self.assertIn("one_setup", broken(plan(), facts))

    def test_a_flipped_setup_that_ran_is_caught(self):
        self.assertIn("refused", broken(plan(faults=["flipped_setup_byte"], flip={
            "file": "setup", "at": 0.5}), installed_facts()))


class TheOutcome(unittest.TestCase):
    def test_a_run_that_ends_without_setup_and_without_error_is_caught(self):
        facts = failed_facts()
        for name in ("error_shown", "error_closed", "error_code"):
            del facts["runs"][0][name]
        self.assertIn("outcome", broken(plan(), facts))

    def test_an_error_logged_but_not_shown_or_shown_as_another_is_caught(self):
        facts = failed_facts()
        del facts["runs"][0]["shown_error"]
        self.assertEqual(broken(plan(), facts), ["outcome"])
        facts["runs"][0]["shown_error"] = "ConnectionError"
        self.assertEqual(broken(plan(), facts), ["outcome"])

    def test_a_setup_that_ran_without_the_client_started_is_caught(self):
        facts = installed_facts()
        facts["runs"][0].update(launches=0, launch_time=None)
        self.assertIn("outcome", broken(plan(), facts))

    def test_a_plan_that_always_recovers_must_install(self):
        self.assertEqual(broken(plan(), failed_facts()), [])
        # The same failure after a short stall alone, with the shipped limits, is a breach.
        self.assertEqual(broken(plan(faults=["stall_short"]), failed_facts()), ["recovered"])
        self.assertEqual(broken(plan(faults=["stall_short"], program="small_limits"),
                                failed_facts()), [])

    def test_an_exit_code_a_hang_and_a_sanitizer_report_are_caught(self):
        facts = installed_facts()
        facts["runs"][0]["exit_code"] = 3
        self.assertEqual(broken(plan(), facts), ["exit_code"])
        facts = installed_facts()
        facts["runs"][0]["sanitizer"] = ["==1==ERROR: AddressSanitizer: heap-use-after-free"]
        self.assertEqual(broken(plan(), facts), ["sanitizer"])
        facts = failed_facts()
        facts["runs"][0]["hung"] = True
        self.assertEqual(broken(plan(), facts), ["no_hang"])


class WhatRunsLeave(unittest.TestCase):
    def test_a_file_left_in_the_temporary_folder_is_caught_but_not_a_killed_runs(self):
        facts = installed_facts()
        facts["runs"][0]["temp_new"] = ["QuillmereSetup-0123"]
        self.assertEqual(broken(plan(), facts), ["temp_clean"])
        killed = failed_facts()
        killed["runs"][0].update(killed=True, temp_new=["QuillmereSetup-0123"])
        del killed["runs"][0]["error_shown"]
        again = run(index=1, start=103.0, end=105.0, requests=[3, 4])
        killed["runs"].append(again)
        killed["requests"].append(request(sent=SIZE - (3 << 20), range_="bytes=%d-" % (3 << 20),
                                          status=206))
        killed["watched"] = installed_facts()["watched"]
        killed["setup_run_lines"] = ["/VERYSILENT"]
        killed["events"] = [{"time": 104.8, "type": "installer_close", "error": "success"}]
        self.assertEqual(broken(plan(kill={"at_seconds": 1}, runs=2), killed), [])
        killed["runs"][1]["temp_new"] = ["QuillmereSetup-4567"]
        self.assertEqual(broken(plan(kill={"at_seconds": 1}, runs=2), killed), ["temp_clean"])

    def test_kept_downloads_that_break_the_rules_are_caught(self):
        cases = {
            "no prefix": lambda f: f["runs"][0]["kept"]["partial"].update(prefix=False),
            "another validator": lambda f: f["runs"][0]["kept"]["record"].update(
                validator='"other"'),
            "another URL": lambda f: f["runs"][0]["kept"]["record"].update(url=URL + "?x"),
            "no record": lambda f: (f["runs"][0]["kept"].pop("record"),
                                    f["runs"][0]["kept"]["entries"].remove(
                                        "Download/download.record")),
            "a stray file": lambda f: f["runs"][0]["kept"]["entries"].append("Download/x"),
            "the whole file": lambda f: f["runs"][0]["kept"]["partial"].update(size=SIZE),
        }
        for name, change in cases.items():
            with self.subTest(name):
                facts = failed_facts()
                change(facts)
                self.assertEqual(broken(plan(), facts), ["kept_download"])

    def test_a_journal_out_of_bounds_or_undelivered_is_caught(self):
        entry = "%020d-0123abcd-%06d.event"
        cases = {
            "too many": ({"names": [entry % (1, n) for n in range(201)], "bytes": 1000}, True),
            "too large": ({"names": [entry % (1, 0)], "bytes": MIB + 1}, True),
            "a stray name": ({"names": ["notes.txt"], "bytes": 4}, True),
            "undelivered with a healthy server": ({"names": [entry % (1, 0)], "bytes": 400},
                                                  False),
        }
        for name, (journal, failing_server) in cases.items():
            with self.subTest(name):
                facts = installed_facts()
                facts["runs"][0]["kept"]["journal"] = journal
                events = {"mode": "failing"} if failing_server else {"mode": "healthy"}
                self.assertEqual(broken(plan(events=events), facts), ["journal"])
        # Undelivered events are kept where the server fails.
        facts = installed_facts()
        facts["runs"][0]["kept"]["journal"] = {"names": [entry % (1, 0)], "bytes": 400}
        facts["events"] = []
        self.assertNotIn("journal", broken(plan(events={"mode": "failing"}), facts))

    def test_anything_kept_after_an_installation_is_caught(self):
        facts = installed_facts()
        facts["runs"][0]["kept"]["entries"] = ["Download"]
        self.assertEqual(broken(plan(), facts), ["kept_download"])

    def test_a_run_after_a_kill_that_does_not_continue_is_caught(self):
        facts = failed_facts()
        facts["runs"][0].update(killed=True)
        del facts["runs"][0]["error_shown"]
        facts["runs"].append(run(index=1, start=103.0, end=105.0, requests=[3, 4]))
        facts["requests"].append(request())
        facts["watched"] = installed_facts()["watched"]
        facts["setup_run_lines"] = ["/VERYSILENT"]
        facts["events"] = [{"time": 104.8, "type": "installer_close", "error": "success"}]
        self.assertEqual(broken(plan(kill={"at_seconds": 1}, runs=2), facts),
                         ["byte_budget", "continued"])


class Timing(unittest.TestCase):
    def test_a_run_that_ends_long_after_its_last_sign_is_caught(self):
        facts = installed_facts()
        facts["runs"][0]["end"] = 120.0
        self.assertEqual(broken(plan(), facts), ["prompt_end"])
        facts = failed_facts()
        facts["runs"][0]["end"] = 117.0
        self.assertEqual(broken(plan(), facts), ["prompt_end"])

    def test_a_missing_or_wrong_closing_event_is_caught_where_the_server_answers(self):
        facts = installed_facts()
        facts["events"] = []
        self.assertEqual(broken(plan(), facts), ["closing_event"])
        self.assertEqual(broken(plan(faults=["events_never_answer"],
                                     events={"mode": "never"}), facts), [])
        facts = failed_facts()
        facts["events"][0]["error"] = "success"
        self.assertEqual(broken(plan(), facts), ["closing_event"])

    def test_closing_events_of_back_to_back_runs_are_told_apart(self):
        facts = failed_facts()
        facts["runs"][0]["end"] = 101.7
        facts["runs"].append(copy.deepcopy(facts["runs"][0]))
        facts["runs"][1].update(index=1, start=101.75, end=102.5, error_shown=102.2,
                                error_closed=102.2, requests=[3, 3])
        facts["events"].append({"time": 102.1, "type": "installer_close",
                                "error": "DownloadFailed"})
        self.assertEqual(broken(plan(runs=2), facts), [])


class Bytes(unittest.TestCase):
    def test_a_download_started_over_without_cause_is_caught(self):
        facts = installed_facts()
        facts["requests"][3] = request()  # from byte 0 after a cut that could continue
        self.assertEqual(broken(plan(), facts), ["byte_budget"])

    def test_restarts_that_the_server_or_the_fallback_forced_are_allowed(self):
        for name, second in (("range ignored", request(range_="bytes=3145728-",
                                                       fault="norange")),
                             ("a whole slow answer", request(range_="bytes=3145728-",
                                                             fault="slow")),
                             ("a 416", request(range_="bytes=3145728-", status=416, sent=0)),
                             ("system downloader", request(agent="Wget/1.21.3"))):
            with self.subTest(name):
                facts = installed_facts()
                facts["requests"][3] = second
                self.assertEqual(broken(plan(), facts), [])

    def test_bytes_in_flight_are_allowed_only_where_the_client_let_go(self):
        facts = installed_facts()
        # The installer let go of the first transfer at 3 MiB with 5 MiB more in flight.
        facts["requests"][2].update(sent=8 << 20, fault=None, status=200)
        facts["requests"][2]["sent"] = (8 << 20) - 1
        self.assertEqual(broken(plan(), facts), [])
        facts["in_flight"] = 1 << 20
        self.assertEqual(broken(plan(), facts), ["byte_budget"])
        # A cut that the answer never reached: the installer let go first (its disk was full).
        facts = installed_facts()
        facts["requests"][2].update(sent=8 << 20, fault="cut", after=SIZE - 1)
        self.assertEqual(broken(plan(), facts), [])
        # At the cut's byte nothing is in flight: 1 MiB asked again at most.
        facts["requests"][2].update(sent=5 << 20, after=5 << 20)
        self.assertEqual(broken(plan(), facts), ["byte_budget"])
        # Unless the run was killed there, before it had read what was in flight: the kill plan
        # ends the run as the server reaches its stall's byte.
        facts = installed_facts()
        facts["requests"][2].update(sent=5 << 20, fault="stall", after=5 << 20)
        killed = run(killed=True, exit_code=None, setup_runs=0, launches=0, launch_time=None,
                     requests=[0, 3], kept={"entries": [], "partial": {"size": 3 << 20,
                                                                       "prefix": True}})
        facts["runs"] = [killed, run(index=1, start=103.0, end=105.0, requests=[3, 4])]
        self.assertNotIn("byte_budget", broken(plan(kill={"at_fraction": 0.6}, runs=2), facts))
        facts["in_flight"] = 1 << 20
        self.assertIn("byte_budget", broken(plan(kill={"at_fraction": 0.6}, runs=2), facts))


class Catalogue(unittest.TestCase):
    def test_a_seed_gives_the_same_plan_and_says_its_build(self):
        seeds = catalogue.run_seeds(7, 30, 4)
        self.assertEqual(len(set(seeds)), 30)
        self.assertEqual([catalogue.wine_seed(s) for s in seeds], [False] * 26 + [True] * 4)
        for seed in seeds:
            self.assertEqual(catalogue.draw_plan(seed), catalogue.draw_plan(seed))
            self.assertEqual(catalogue.draw_plan(seed)["build"],
                             "windows" if catalogue.wine_seed(seed) else "native")

    def test_every_kind_of_the_catalogue_is_drawn_and_exclusive_kinds_never_meet(self):
        drawn = set()
        for seed in catalogue.run_seeds(11, 600, 0):
            plan_ = catalogue.draw_plan(seed)
            drawn.update(plan_["faults"])
            groups = [catalogue.CATALOGUE[n][2] for n in plan_["faults"]
                      if catalogue.CATALOGUE[n][2]]
            self.assertEqual(len(groups), len(set(groups)), plan_["faults"])
        self.assertEqual(drawn, set(catalogue.CATALOGUE))


if __name__ == "__main__":
    unittest.main()
