#!/usr/bin/env python3
"""The soak: whole runs of the installer, each against the development back end with a plan of
faults drawn at random from the catalogue (tests/soak/catalogue.py), checked from outside against
the invariants (tests/soak/checks.py).

    soak.py [RUNS] [--seed S] [--wine N] [--replay SEED...] [--jobs J] [--build B]
            [--wine-build W] [--out DIR]
    soak.py --rejudge [--out DIR]

RUNS runs (20 by default), the last N of them under Wine with the shipped program (0 by default),
their seeds drawn from the master seed S (by default one from the clock, printed); --replay runs
the plans of the given seeds alone (a seed says whether its run is a Wine one). J runs at a time
(6 by default), each in a machine of its own: a mount namespace of its own around tests/isolated,
so that its servers take the build's fixed ports and its full disk is a tmpfs no one else sees.
The runs mostly wait (on the back end's faults, the installer's pauses between attempts): on a
2-core machine 40 native runs took 122 s two at a time, 67 s four and 50 s six at a time. B is
the native build (native or native-sanitize, or a build folder), W the Windows one.

Every plan is written down with its seed before it runs (DIR/runs/SEED/plan.json), beside what the
run left (the installer's log and standard error, the run's facts and verdicts in result.json). The
report goes to DIR/report.md and DIR/results.json (DIR is build/soak by default). The exit code is
1 when an invariant broke or a run could not be carried out, 0 otherwise. --rejudge runs nothing:
it judges the runs of DIR/results.json again from the facts each left (after a mend of the judge)
and writes the report anew, with the soak's own time and seed.
"""

import argparse
import collections
import ctypes
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))

import catalogue  # noqa: E402
import checks  # noqa: E402
import ctest_env  # noqa: E402

# A run that takes longer than this as a whole (all its installer runs, the machine's start and
# end) is ended and reported: its installer runs each have a limit well inside it.
JOB_LIMIT = {"native": 900, "windows": 1200}
# Any end-to-end script of a build gives the build's facts (tests/e2e/ctest_env.py).
FACTS_SCRIPT = "test_spine"


def parse(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("runs", nargs="?", type=int, default=20)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--wine", type=int, default=0)
    parser.add_argument("--replay", type=int, nargs="+")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--build", default="native")
    parser.add_argument("--wine-build", default="windows")
    parser.add_argument("--out", default=os.path.join(SOURCE, "build", "soak"))
    parser.add_argument("--rejudge", action="store_true")
    # For scripts/soak: the builds the runs need, one a line, and nothing run.
    parser.add_argument("--print-builds", action="store_true", help=argparse.SUPPRESS)
    return parser.parse_args(argv)


def die_with_soak():
    """In a run's child between fork and exec: a session of its own (so that a run that outlives
    its limit is ended whole), and the kernel's SIGKILL for it when the soak dies, however (a
    time-out of ctest included)."""
    os.setsid()
    ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGKILL, 0, 0, 0)  # PR_SET_PDEATHSIG


def build_environment(build):
    try:
        return ctest_env.load(build, FACTS_SCRIPT)
    except (LookupError, OSError) as error:
        sys.exit("soak: the build %s has no end-to-end tests configured (%s)" % (build, error))


def command_for(plan, environment, plan_path, out):
    isolated = [os.path.join(SOURCE, "tests", "isolated")]
    if plan["build"] == "windows":
        isolated += ["--wine-template", environment["QM_WINEPREFIX"], "--wine-keeper",
                     os.path.join(environment["QM_HELPERS_DIR"], "window_probe.exe")]
    return (["unshare", "--mount", "--propagation", "private", "--"] + isolated +
            ["--", sys.executable, os.path.join(HERE, "run_plan.py"), plan_path, out])


# The runs under way, which the soak ends with itself.
RUNNING = set()
RUNNING_LOCK = threading.Lock()


def end_runs(number, _frame):
    """Ended (Ctrl-C, ctest's time-out): each run under way is asked to end, so that its machine
    ends its servers and removes its copy of the Wine prefix; then the soak ends."""
    with RUNNING_LOCK:
        running = list(RUNNING)
    for process in running:
        process.terminate()
    for process in running:
        try:
            process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
    os._exit(128 + number)


def run_job(plan, environment, out):
    """Runs one plan in a machine of its own; returns its result (with "runner_error" when the
    run could not be carried out). A machine that could not be started (tests/isolated says why:
    an X server that lost a race for its display, say) is started once more."""
    result = start_job(plan, environment, out)
    if "runner_error" in result and "tests/isolated: " in result["runner_error"]:
        result = start_job(plan, environment, out)
    return result


def start_job(plan, environment, out):
    os.makedirs(out, exist_ok=True)
    plan_path = os.path.join(out, "plan.json")
    with open(plan_path, "w") as target:
        json.dump(plan, target, indent=1)
    result_path = os.path.join(out, "result.json")
    if os.path.exists(result_path):
        os.remove(result_path)
    env = dict(os.environ, **environment)
    env["QM_SOAK_OWN_MOUNTS"] = "1"
    started = time.time()
    with open(os.path.join(out, "runner.log"), "wb") as log:
        with RUNNING_LOCK:
            process = subprocess.Popen(command_for(plan, environment, plan_path, out), env=env,
                                       stdout=log, stderr=log, stdin=subprocess.DEVNULL,
                                       preexec_fn=die_with_soak)
            RUNNING.add(process)
        try:
            process.wait(timeout=JOB_LIMIT[plan["build"]])
        except subprocess.TimeoutExpired:
            process.terminate()
            try:
                process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        with RUNNING_LOCK:
            RUNNING.discard(process)
    try:
        with open(result_path) as source:
            result = json.load(source)
    except (OSError, ValueError):
        with open(os.path.join(out, "runner.log"), "rb") as log:
            tail = log.read()[-3000:].decode("utf-8", "replace")
        result = {"plan": plan, "runner_error": "no result (exit %s): %s"
                  % (process.returncode, tail)}
    result["job_seconds"] = time.time() - started
    return result


def run_all(plans, environments, args):
    """Runs the plans, args.jobs at a time, the Wine ones first (the longest); returns their
    results in the plans' order."""
    order = sorted(range(len(plans)), key=lambda i: plans[i]["build"] != "windows")
    results = [None] * len(plans)
    lock = threading.Lock()
    pending = list(order)

    def worker():
        while True:
            with lock:
                if not pending:
                    return
                index = pending.pop(0)
            plan = plans[index]
            out = os.path.join(args.out, "runs", str(plan["seed"]))
            result = run_job(plan, environments[plan["build"]], out)
            results[index] = result
            with lock:
                done = sum(r is not None for r in results)
                print("soak: %d/%d seed %d (%s) %s" % (done, len(plans), plan["seed"],
                                                       plan["build"], verdict(result)), flush=True)

    threads = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results


def verdict(result):
    if "runner_error" in result:
        return "RUNNER ERROR"
    summary = result["summary"]
    outcome = "installed" if summary["installed"] else summary["error"]
    broken = result["violations"]
    return outcome + ("" if not broken else " BROKEN: " + ", ".join(
        sorted({v["invariant"] for v in broken})))


def replay_command(seed, args):
    command = "scripts/soak --replay %d" % seed
    if args.build != "native" and not catalogue.wine_seed(seed):
        command += " --build " + args.build
    return command


def figures(values, unit, scale=1.0, digits=1):
    values = [v / scale for v in values if v is not None]
    if not values:
        return "-"
    form = "%%.%df" % digits
    return (form + " / " + form + " %s") % (statistics.median(values), max(values), unit)


def report(results, args, wall):
    """Writes report.md and results.json; returns the number of broken invariants and runner
    errors."""
    by_kind = collections.defaultdict(list)
    for result in results:
        for name in result["plan"]["faults"] or ["(none)"]:
            by_kind[name].append(result)
    lines = ["# Soak report", ""]
    builds = collections.Counter(r["plan"]["build"] for r in results)
    lines.append("%d runs (%s) in %.0f s, %d at a time; master seed %s." % (
        len(results), ", ".join("%d %s" % (n, b) for b, n in sorted(builds.items())), wall,
        args.jobs, args.seed if args.replay is None else "- (replay)"))
    broken = [(r, v) for r in results if "runner_error" not in r for v in r["violations"]]
    errors = [r for r in results if "runner_error" in r]
    lines.append("Broken invariants: %d in %d runs; runs that could not be carried out: %d." % (
        len(broken), len({r["plan"]["seed"] for r, _ in broken}), len(errors)))
    lines += ["", "## Fault kinds against outcomes", "",
              "Figures are median / maximum. Bytes over size: the setup's bytes sent over all the "
              "plan's runs less its size. Last byte to setup: from the setup's last byte sent to "
              "the setup's start. Time to end: from the first run's start to the last run's end.",
              "",
              "| fault kind | runs | installed | errors | runs needed | bytes over size | "
              "last byte to setup | time to end |",
              "| --- | --- | --- | --- | --- | --- | --- | --- |"]
    for name in sorted(by_kind):
        done = [r for r in by_kind[name] if "runner_error" not in r]
        summaries = [r["summary"] for r in done]
        errors_seen = collections.Counter(s["error"] for s in summaries if not s["installed"])
        lines.append("| %s | %d | %d | %s | %s | %s | %s | %s |" % (
            name, len(by_kind[name]), sum(s["installed"] for s in summaries),
            ", ".join("%s %d" % item for item in sorted(errors_seen.items())) or "-",
            figures([s["runs_needed"] for s in summaries], "", digits=0),
            figures([s["bytes_over_size"] for s in summaries if s["bytes_sent"]], "MiB",
                    1 << 20, 2),
            figures([s["last_byte_to_setup"] for s in summaries], "s", digits=2),
            figures([s["time_to_end"] for s in summaries], "s")))
    lines += ["", "## Broken invariants", ""]
    if not broken and not errors:
        lines.append("None.")
    for result, violation in broken:
        plan = result["plan"]
        lines.append("- seed %d (%s, %s; %s): **%s** %s — replay: `%s`" % (
            plan["seed"], plan["build"], plan["program"], ", ".join(plan["faults"]),
            violation["invariant"], violation["detail"], replay_command(plan["seed"], args)))
    for result in errors:
        plan = result["plan"]
        lines.append("- seed %d (%s; %s): the run could not be carried out — replay: `%s`\n\n"
                     "  ```\n  %s\n  ```" % (
                         plan["seed"], plan["build"], ", ".join(plan["faults"]),
                         replay_command(plan["seed"], args),
                         result["runner_error"].strip().replace("\n", "\n  ")[-2000:]))
    lines += ["", "## Runs", "",
              "| seed | build | program | setup | faults | outcome | runs | bytes over size | "
              "last byte to setup | time to end |",
              "| --- | --- | --- | --- | --- | --- | --- | --- | --- | --- |"]
    for result in results:
        plan = result["plan"]
        summary = result.get("summary")
        if not summary:
            lines.append("| %d | %s | %s | - | %s | runner error | - | - | - | - |" % (
                plan["seed"], plan["build"], plan["program"], ", ".join(plan["faults"])))
            continue
        lines.append("| %d | %s | %s | %.1f MiB | %s | %s | %d | %s | %s | %.1f s |" % (
            plan["seed"], plan["build"], plan["program"], summary["setup_size"] / (1 << 20),
            ", ".join(plan["faults"]), verdict(result), summary["runs"],
            "%.2f MiB" % (summary["bytes_over_size"] / (1 << 20)) if summary["bytes_sent"]
            else "-",
            "-" if summary["last_byte_to_setup"] is None
            else "%.2f s" % summary["last_byte_to_setup"], summary["time_to_end"]))
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "report.md"), "w") as out:
        out.write("\n".join(lines) + "\n")
    with open(os.path.join(args.out, "results.json"), "w") as out:
        json.dump({"master_seed": args.seed, "jobs": args.jobs, "wall_seconds": wall,
                   "runs": [{"seed": r["plan"]["seed"], "plan": r["plan"],
                             "summary": r.get("summary"), "violations": r.get("violations"),
                             "runner_error": r.get("runner_error"),
                             "replay": replay_command(r["plan"]["seed"], args),
                             "job_seconds": r.get("job_seconds")} for r in results]},
                  out, indent=1)
    return len(broken) + len(errors)


def rejudge(args):
    """The stored soak of args.out judged again: (results, wall seconds)."""
    with open(os.path.join(args.out, "results.json")) as stored_file:
        stored = json.load(stored_file)
    args.seed, args.jobs = stored["master_seed"], stored["jobs"]
    results = []
    for entry in stored["runs"]:
        with open(os.path.join(args.out, "runs", str(entry["seed"]), "result.json")) as run:
            result = json.load(run)
        if "facts" in result:
            result["violations"] = checks.evaluate(result["plan"], result["facts"])
            result["summary"] = checks.summary(result["plan"], result["facts"])
        results.append(result)
    return results, stored["wall_seconds"]


def main(argv):
    args = parse(argv)
    if args.rejudge:
        results, wall = rejudge(args)
        problems = report(results, args, wall)
        print("soak: %d runs judged again; %d broken invariants or failed runs; report: %s" % (
            len(results), problems, os.path.join(args.out, "report.md")))
        return 1 if problems else 0
    if args.replay:
        seeds = args.replay
    else:
        if args.seed is None:
            args.seed = int(time.time()) % 1000000
        seeds = catalogue.run_seeds(args.seed, args.runs, min(args.wine, args.runs))
    plans = [catalogue.draw_plan(seed) for seed in seeds]
    if args.print_builds:
        builds = {args.build if p["build"] == "native" else args.wine_build for p in plans}
        print("\n".join(sorted(builds)))
        return 0
    environments = {}
    if any(p["build"] == "native" for p in plans):
        environments["native"] = build_environment(args.build)
    if any(p["build"] == "windows" for p in plans):
        environments["windows"] = build_environment(args.wine_build)
    print("soak: %d runs (%d under Wine), master seed %s, %d at a time, report in %s" % (
        len(plans), sum(p["build"] == "windows" for p in plans),
        args.seed if not args.replay else "- (replay)", args.jobs, args.out), flush=True)
    started = time.time()
    for number in (signal.SIGTERM, signal.SIGINT):
        signal.signal(number, end_runs)
    results = run_all(plans, environments, args)
    wall = time.time() - started
    problems = report(results, args, wall)
    print("soak: %d runs in %.0f s; %d broken invariants or failed runs; report: %s" % (
        len(results), wall, problems, os.path.join(args.out, "report.md")))
    for result in results:
        for violation in result.get("violations") or []:
            print("soak: BROKEN %s (seed %d): %s — replay: %s" % (
                violation["invariant"], result["plan"]["seed"], violation["detail"],
                replay_command(result["plan"]["seed"], args)))
        if "runner_error" in result:
            print("soak: RUN FAILED (seed %d): %s" % (
                result["plan"]["seed"], result["runner_error"].strip().splitlines()[-1]))
    failed = sum(1 for r in results if r.get("violations") or "runner_error" in r)
    print("soak: %d passed, %d failed" % (len(results) - failed, failed))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
