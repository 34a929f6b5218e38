"""The invariants every soak run must keep, judged from what tests/soak/run_plan.py saw from outside
the installer (its `facts`), and the figures of the run for the report.

evaluate(plan, facts) returns the broken invariants, each {"invariant", "detail"}; an empty list is
a run that kept them all. The invariants:

  exit_code        every run that was not killed exits with 0
  no_hang          every run ends within its time limit
  one_setup        the setup ran at most once over all the plan's runs
  outcome          either the setup ran (once) and the client was started, the last run showing
                   no error; or no setup ran and the last run ended with an error it showed (on
                   the terminal natively, in its window under Wine), the one its log names
  setup_bytes      every setup that ran was the served setup's bytes as the document names them
                   (hashed while it ran); a run that could not be hashed is reported too
  refused          a plan with a fault that no run may get through (a flipped byte, a host that
                   does not resolve, a proxy that asks to sign in or is gone) installs nothing
  recovered        a plan of faults that the shipped limits always get through ends installed
  temp_clean       a run that was not killed leaves nothing in the temporary folder
  kept_download    under the installer's folder of local application data a run leaves at most
                   the kept partial download and its record, only after a failed run, the partial
                   a prefix of the served setup and the record naming it (URL, total, validator);
                   a killed run's partial is a prefix too
  journal          the events journal holds at most 200 entries and 1 MiB, each named as the
                   installer names them; with an events server that answers, a run that was not
                   killed leaves it empty (its own events and those of a killed run delivered)
  continued        the run after a killed one continues the partial download it kept
  prompt_end       a run ends at most 15 s after its closing event reached the events server, after
                   its error was shown (and closed), or after the client was started
  closing_event    with an events server that answers, every run that was not killed delivers one
                   closing event, "success" exactly when it installed
  byte_budget      the setup's bytes sent over all runs stay within its size, plus what a transfer
                   that continues another asks for again (at most 1 MiB after a cut, at most the
                   connection's buffers after the installer let go of a running answer), plus the
                   whole size again for each start from byte 0 that the server, the fallback or
                   the plan made necessary (see byte_budget)
  sanitizer        no sanitizer report on the installer's standard error
"""

import re

import catalogue
from catalogue import MIB, SETUP

# The answers of the download server that carry a validator, so that a later request continues
# where they ended.
CONTINUABLE_FAULTS = (None, "cut", "stall")
# The faults that refuse or ignore a request's range: the next bytes come from byte 0.
RANGE_REFUSALS = ("norange", "newetag", "416", "badrange")
ENDS_WITHIN = 15.0
KEPT_FILES = {"Download", "Download/download.partial", "Download/download.record"}


def range_start(request):
    text = request.get("range") or ""
    if text.startswith("bytes=") and text[6:].split("-")[0].isdigit():
        return int(text[6:].split("-")[0])
    return 0


def setup_requests(facts):
    return [r for r in facts["requests"] if r["file"] == SETUP]


def run_of(facts, index):
    """The run during which the request at `index` of the server's record came."""
    for run in facts["runs"]:
        first, last = run["requests"]
        if first <= index < last:
            return run
    return None


def installed_in(run):
    return bool(run["setup_runs"]) or (run["launches"] and "error_shown" not in run)


def server_ended(request):
    """Whether the server ended the request's answer early itself (a cut or a stall at its byte,
    a dropped or short body): nothing was in flight when the answer ended. A cut or stall whose
    byte the answer never reached was ended by the installer (a full disk, say)."""
    if request["fault"] in ("cut", "stall"):
        return request["after"] is not None and request["sent"] == request["after"]
    return request["fault"] in ("drop", "short")


def byte_budget(plan, facts):
    """(budget, reasons): what the setup may cost in bytes sent over all the plan's runs. Its size
    once. Then for each libcurl transfer that continues an earlier one, the bytes of the earlier
    one asked for again: at most 1 MiB where the server ended the earlier answer itself (a cut:
    the installer had every byte sent), and at most what the connection's buffers hold
    (facts["in_flight"]) where the installer let go of a running answer (a kill, a full disk, an
    answer refused). The size again for each transfer from byte 0 after an earlier one, where the
    earlier bytes could not be continued: each transfer of the system downloader (which starts
    afresh and whose file is never continued), an answer that refused or ignored the range asked
    for (a 416, a range elsewhere, the whole file), an earlier answer
    without a validator or a killed run that kept nothing, a flipped setup (refused and fetched
    again) or a full disk (the kept bytes lost). A transfer from byte 0 without such a cause gets
    nothing: the bytes it fetched again go over the budget."""
    size = facts["setup"]["size"]
    in_flight = facts.get("in_flight", 0)
    budget, reasons = size, []
    last_curl = None
    seen_setup = False
    for index, request in enumerate(facts["requests"]):
        if request["file"] != SETUP:
            continue
        start = range_start(request)
        from_zero = (start == 0 or request["status"] in (200, 416)
                     or request["fault"] == "badrange")
        if request["agent"]:
            if seen_setup:
                budget += size
                reasons.append("+size: the system downloader starts afresh")
        elif last_curl is not None and from_zero:
            previous, previous_run = last_curl
            kept = previous_run and previous_run["killed"] and \
                previous_run["kept"].get("partial", {}).get("size", 0) > 0
            cause = None
            if start > 0:
                # The installer asked for the rest; the server answered otherwise.
                cause = "the server answered %s to a range" % (
                    request["fault"] if request["fault"] in RANGE_REFUSALS else request["status"])
            elif (previous["fault"] not in CONTINUABLE_FAULTS
                  or previous["status"] not in (200, 206) or previous["sent"] == 0):
                cause = "the earlier answer could not be continued"
            elif previous_run and previous_run["killed"] and not kept:
                cause = "the killed run kept nothing"
            elif plan["flip"]:
                cause = "a refused setup is fetched again"
            elif plan["disk"]:
                cause = "a full disk loses the kept bytes"
            if cause:
                budget += size
                reasons.append("+size: " + cause)
        elif last_curl is not None:
            previous, previous_run = last_curl
            again = max(0, range_start(previous) + previous["sent"] - start)
            if again:
                # A run killed as the server reached a cut's or stall's byte had not yet read what
                # was in flight: it let go of it, whoever ended the answer.
                cut = server_ended(previous) and not (previous_run and previous_run["killed"])
                bound = MIB if cut else in_flight
                budget += min(again, bound)
                reasons.append("+%d: asked again after %s" % (
                    min(again, bound), "a cut" if cut else "letting go"))
        seen_setup = True
        if not request["agent"]:
            last_curl = (request, run_of(facts, index))
    return budget, reasons


def closing_events(facts, run):
    """The closing events that came during `run` (after its start, before the next run's)."""
    later = [r["start"] for r in facts["runs"] if r["start"] > run["start"]]
    until = min(later) if later else run["end"] + 0.5
    return [e for e in facts["events"] if e["type"] == "installer_close"
            and run["start"] <= e["time"] < until]


def evaluate(plan, facts):
    broken = []

    def fail(invariant, detail):
        broken.append({"invariant": invariant, "detail": detail})

    runs = facts["runs"]
    finished = [run for run in runs if not run["killed"]]
    setup = facts["setup"]
    ran = len(facts["setup_run_lines"])
    launches = max([run["launches"] for run in runs] or [0])
    last = runs[-1]
    for run in runs:
        if run["hung"]:
            fail("no_hang", "run %d did not end within its limit" % run["index"])
        elif not run["killed"] and run["exit_code"] != 0:
            fail("exit_code", "run %d exited with %s" % (run["index"], run["exit_code"]))
        if run["sanitizer"]:
            fail("sanitizer", "run %d: %s" % (run["index"], run["sanitizer"][0]))
    # The setup and the outcome.
    if ran > 1:
        fail("one_setup", "the setup ran %d times: %s" % (ran, facts["setup_run_lines"]))
    installed = ran >= 1 and launches >= 1 and "error_shown" not in last
    if ran >= 1:
        if launches == 0:
            fail("outcome", "the setup ran but the client was never started")
        if "error_shown" in last and not last["killed"]:
            fail("outcome", "the setup ran, yet the last run showed the error %s (%s)"
                 % (last.get("error_code"), last.get("log_error")))
    elif not last["killed"] and not last["hung"] and "error_shown" not in last:
        fail("outcome", "no setup ran and the last run showed no error")
    if launches and not ran:
        fail("outcome", "the client was started but no setup ever ran")
    for run in runs:
        shown, logged = run.get("shown_error"), run.get("log_error")
        if "error_shown" in run and not shown:
            fail("outcome", "run %d logged the error %s but showed none of the errors' texts"
                 % (run["index"], logged))
        elif shown and logged and shown != logged:
            fail("outcome", "run %d showed %s but logged %s" % (run["index"], shown, logged))
    watched = facts.get("watched", [])
    for record in watched:
        if "digest" in record and record["digest"] != setup["sha256"]:
            fail("setup_bytes", "a setup of other bytes ran (SHA-256 %s, %d bytes; the document's "
                 "%s)" % (record["digest"], record["size"], setup["sha256"]))
        elif "digest" not in record:
            fail("setup_bytes", "a setup run could not be hashed: %s" % record.get("error"))
    if len(watched) < ran:
        fail("setup_bytes", "%d setup runs, %d of them seen" % (ran, len(watched)))
    if catalogue.must_fail(plan) and ran:
        fail("refused", "the setup ran despite %s" % ", ".join(
            name for name in plan["faults"] if name in catalogue.MUST_FAIL))
    if catalogue.must_install(plan) and not installed and not any(r["hung"] for r in runs):
        fail("recovered", "not installed after %s (last error %s, %s)" % (
            ", ".join(plan["faults"]), last.get("error_code"), last.get("log_error")))
    # What the runs leave.
    left_by_kills = set()
    for run in runs:
        if run["killed"]:
            left_by_kills.update(run["temp_new"])
            continue
        left = sorted(set(run["temp_new"]) - left_by_kills)
        if left:
            fail("temp_clean", "run %d left in the temporary folder: %s" % (run["index"], left))
    for run in runs:
        check_kept(plan, facts, run, fail)
        check_journal(plan, run, fail)
    check_continued(facts, fail)
    # Timing and telemetry.
    for run in finished:
        if run["hung"]:
            continue
        moments = [run.get("error_closed"), run.get("launch_time")]
        moments += [e["time"] for e in closing_events(facts, run)]
        moments = [m for m in moments if m and m >= run["start"] - 1]
        if moments and run["end"] - max(moments) > ENDS_WITHIN:
            fail("prompt_end", "run %d ended %.1f s after its last sign (error shown, closing "
                 "event or client started)" % (run["index"], run["end"] - max(moments)))
    if catalogue.healthy_events(plan):
        for run in finished:
            if run["hung"]:
                continue
            closing = closing_events(facts, run)
            expected = "success" if installed_in(run) else (run.get("log_error") or None)
            if len(closing) != 1:
                fail("closing_event", "run %d: %d closing events reached the healthy events "
                     "server" % (run["index"], len(closing)))
            elif expected and closing[0]["error"] != expected:
                fail("closing_event", "run %d: the closing event says %r, the run %r"
                     % (run["index"], closing[0]["error"], expected))
    budget, reasons = byte_budget(plan, facts)
    sent = sum(r["sent"] for r in setup_requests(facts))
    if sent > budget:
        fail("byte_budget", "%d bytes of the setup sent, %d allowed (%s)" % (
            sent, budget, "; ".join(reasons) or "no restart or cut"))
    return broken


def check_kept(plan, facts, run, fail):
    kept = run["kept"]
    partial, record = kept.get("partial"), kept.get("record")
    index = run["index"]
    if partial and not partial["prefix"]:
        fail("kept_download", "run %d kept %d bytes that are no prefix of the served setup"
             % (index, partial["size"]))
    if run["killed"] or run["hung"]:
        return
    entries = set(kept["entries"])
    if installed_in(run) or "error_shown" not in run:
        if entries:
            fail("kept_download", "run %d went through and left %s" % (index, sorted(entries)))
        return
    if entries - KEPT_FILES:
        fail("kept_download", "run %d left %s" % (index, sorted(entries - KEPT_FILES)))
    if bool(partial) != bool(record):
        fail("kept_download", "run %d kept %s without %s" % (
            index, *(("a partial download", "its record") if partial else
                     ("a record", "its partial download"))))
        return
    if not partial:
        return
    setup = facts["setup"]
    problems = []
    if record.get("url") != setup["url"]:
        problems.append("url %r" % record.get("url"))
    if record.get("total") != str(setup["size"]):
        problems.append("total %r" % record.get("total"))
    if record.get("validator") not in setup["etags"]:
        problems.append("validator %r" % record.get("validator"))
    if not 0 < partial["size"] < setup["size"]:
        problems.append("%d bytes kept" % partial["size"])
    if problems:
        fail("kept_download", "run %d kept a download that cannot continue: %s"
             % (index, ", ".join(problems)))


# An entry of the events journal, and one a killed run was writing.
JOURNAL_ENTRY = re.compile(r"^\d{20}-[0-9a-f]{8}-\d{6}\.event(\.new)?$")


def check_journal(plan, run, fail):
    journal = run["kept"].get("journal") or {"names": [], "bytes": 0}
    names = journal["names"]
    if len(names) > 200 or journal["bytes"] > MIB:
        fail("journal", "run %d left %d journal entries of %d bytes" % (
            run["index"], len(names), journal["bytes"]))
    strays = [name for name in names if not JOURNAL_ENTRY.match(name)
              or (name.endswith(".new") and not run["killed"])]
    if strays:
        fail("journal", "run %d left in the journal: %s" % (run["index"], strays))
    if names and catalogue.healthy_events(plan) and not run["killed"] and not run["hung"]:
        fail("journal", "run %d left %d events undelivered with a server that answers"
             % (run["index"], len(names)))


def check_continued(facts, fail):
    """After a killed run that kept part of the setup with what continuing needs, the next
    libcurl request of the setup asks for the rest."""
    runs = facts["runs"]
    for run, after in zip(runs, runs[1:]):
        partial, record = run["kept"].get("partial"), run["kept"].get("record")
        if not run["killed"] or not partial or not record:
            continue
        if not (0 < partial["size"] < facts["setup"]["size"]) or \
                record.get("validator") not in facts["setup"]["etags"] or \
                record.get("url") != facts["setup"]["url"]:
            continue
        first, last = after["requests"]
        asked = [r for r in facts["requests"][first:last] if r["file"] == SETUP and not r["agent"]]
        if asked and asked[0]["range"] != "bytes=%d-" % partial["size"]:
            fail("continued", "run %d kept %d bytes; run %d asked for %r" % (
                run["index"], partial["size"], after["index"], asked[0]["range"] or "all"))


def summary(plan, facts):
    """The run's figures for the report."""
    runs = facts["runs"]
    last = runs[-1]
    ran = len(facts["setup_run_lines"])
    launches = max([run["launches"] for run in runs] or [0])
    installed = ran >= 1 and launches >= 1 and "error_shown" not in last
    needed = None
    for run in runs:
        if run["setup_runs"] or (installed and run is last):
            needed = run["index"] + 1
            break
    requests = setup_requests(facts)
    sent = sum(r["sent"] for r in requests)
    watched = [w for w in facts.get("watched", []) if w.get("started")]
    to_setup = None
    if watched:
        lasts = [r["last"] for r in requests if r.get("last") and
                 r["last"] <= watched[0]["started"] + 0.05]
        if lasts:
            to_setup = max(0.0, watched[0]["started"] - max(lasts))
    return {"installed": installed,
            "error": None if installed else (last.get("log_error") or last.get("error_code")
                                             or ("killed" if last["killed"] else "none shown")),
            "error_code": None if installed else last.get("error_code"),
            "runs_needed": needed if installed else None,
            "runs": len(runs),
            "setup_size": facts["setup"]["size"],
            "bytes_sent": sent,
            "bytes_over_size": sent - facts["setup"]["size"],
            "last_byte_to_setup": to_setup,
            "time_to_end": runs[-1]["end"] - runs[0]["start"]}
