"""The soak's catalogue of faults, and the plan of one run drawn from it with a seed.

A plan is a JSON object that says everything a run needs and nothing that depends on the machine:
positions in files are fractions of the file's length (resolved against the built files when the
run starts), so that the same seed gives the same plan on every machine and `--replay SEED` runs
it again alone. A seed with SEED_WINE set is a run of the shipped program under Wine.

Plan members:
  seed, build ("native" or "windows"), program ("installer": the shipped limits; "small_limits":
  tests/helpers/SmallDownloadLimits.cpp, 2 s below 30 B/s, two attempts of each downloader),
  setup_bytes (the demo setup padded to this size and signed again; 0: as built), checks (the
  document gives the setup's size and SHA-256), faults (the names of the catalogue's kinds that hit
  the run), server ({file: [download server faults]}, file one of DOCUMENT, SIGNATURE, SETUP, with
  "after_fraction" where the fault needs a byte count), flip (None or {"file", "at"}: one byte of
  the served file flipped, at a fraction of its length), invalid_host (the document names the setup
  on a host under ".invalid"), events ({"mode": healthy, delay, status500, never, silent_tls or
  down, "delay"}), proxy (None, "squid", "squid_sign_in" or "gone"), disk (None or {"where": "kept"
  or "temp", "room_fraction"}: a tmpfs of that fraction of the setup's size), kill (None or
  {"at_seconds"} or {"at_fraction"} of the setup's bytes sent), runs (1 or 2: a second run of the
  same plan after a kill, or after a failure when the user tries once more).
"""

import random

DOCUMENT, SIGNATURE, SETUP = "document", "signature", "setup"
FILES = (DOCUMENT, SIGNATURE, SETUP)
# A seed with this bit set is a run under Wine; seeds are 32-bit numbers.
SEED_WINE = 1 << 31
MIB = 1 << 20

# The modes of the events server that answer every event as it should.
HEALTHY_EVENTS = ("healthy",)


def _cut(rng, times=1):
    return {"mode": "cut", "after_fraction": rng.random(), "times": times}


def _kind_cut_document(rng, plan):
    plan["server"].setdefault(DOCUMENT, []).append(_cut(rng, rng.choice((1, 1, 2))))


def _kind_cut_signature(rng, plan):
    plan["server"].setdefault(SIGNATURE, []).append(_cut(rng, rng.choice((1, 1, 2))))


def _kind_cut_setup(rng, plan):
    for _ in range(rng.choice((1, 1, 2, 3))):
        plan["server"].setdefault(SETUP, []).append(_cut(rng))


def _kind_stall_short(rng, plan):
    target = rng.choice((SETUP, SETUP, DOCUMENT))
    plan["server"].setdefault(target, []).append(
        {"mode": "stall", "after_fraction": rng.random(), "seconds": round(rng.uniform(1, 4), 1),
         "times": 1})


def _kind_stall_long(rng, plan):
    # Nothing after the stall on that connection: the low-speed limit must end the attempt. With
    # the shipped limits that costs 60 s and more, so most such plans run the small limits.
    target = rng.choice((SETUP, SETUP, SETUP, DOCUMENT))
    plan["server"].setdefault(target, []).append(
        {"mode": "stall", "after_fraction": rng.random(), "times": 1})
    if rng.random() < 0.9:
        plan["program"] = "small_limits"
    else:
        plan["slow_ok"] = True


def _kind_slow(rng, plan):
    # A rate at which the setup takes 2 to 8 s.
    plan["server"].setdefault(SETUP, []).append(
        {"mode": "slow", "rate_seconds": round(rng.uniform(2, 8), 1),
         "times": rng.choice((1, -1))})


def _kind_drop(rng, plan):
    plan["server"].setdefault(rng.choice(FILES), []).append(
        {"mode": "drop", "times": rng.choice((1, 2))})


def _kind_http_5xx(rng, plan):
    plan["server"].setdefault(rng.choice(FILES), []).append(
        {"mode": "500", "times": rng.choice((1, 2, 3))})


def _kind_http_404(rng, plan):
    plan["server"].setdefault(rng.choice(FILES), []).append(
        {"mode": "404", "times": rng.choice((1, 2))})


def _kind_flip_setup(rng, plan):
    plan["flip"] = {"file": SETUP, "at": rng.random()}


def _kind_flip_document(rng, plan):
    plan["flip"] = {"file": DOCUMENT, "at": rng.random()}


def _kind_newetag(rng, plan):
    plan["server"].setdefault(SETUP, []).extend([_cut(rng), {"mode": "newetag", "times": 1}])


def _kind_range_refused(rng, plan):
    plan["server"].setdefault(SETUP, []).extend(
        [_cut(rng), {"mode": rng.choice(("norange", "416", "badrange")), "times": 1}])


def _kind_invalid_host(rng, plan):
    plan["invalid_host"] = True


def _events(mode, **more):
    def kind(rng, plan):
        plan["events"] = dict({"mode": mode}, **{k: v(rng) for k, v in more.items()})
    return kind


def _proxy(mode):
    def kind(rng, plan):
        plan["proxy"] = mode
    return kind


def _kind_disk_full(where):
    def kind(rng, plan):
        plan["disk"] = {"where": where, "room_fraction": round(rng.uniform(0.1, 0.9), 3)}
    return kind


def _kind_kill(rng, plan):
    if rng.random() < 0.5:
        # At a byte of the setup: the server pauses there for 5 s, and the kill comes once it has
        # sent that much, so the next run has a known part to continue.
        at = round(rng.uniform(0.02, 0.98), 3)
        plan["kill"] = {"at_fraction": at}
        plan["server"].setdefault(SETUP, []).append(
            {"mode": "stall", "after_fraction": at, "seconds": 5, "times": 1})
    else:
        # At a moment of the run (natively; under Wine three times later, as its runs are slower).
        plan["kill"] = {"at_seconds": round(rng.uniform(0.05, 3.0), 2)}
    plan["runs"] = 2


# name: (weight, drawer, group). Kinds of one group exclude each other in a plan.
CATALOGUE = {
    "cut_document": (4, _kind_cut_document, None),
    "cut_signature": (3, _kind_cut_signature, None),
    "cut_setup": (8, _kind_cut_setup, None),
    "stall_short": (4, _kind_stall_short, None),
    "stall_long": (3, _kind_stall_long, "stall_long"),
    "slow_link": (4, _kind_slow, "slow"),
    "connection_reset": (4, _kind_drop, None),
    "http_500": (4, _kind_http_5xx, None),
    "http_404": (3, _kind_http_404, None),
    "flipped_setup_byte": (4, _kind_flip_setup, "flip"),
    "flipped_document_byte": (3, _kind_flip_document, "flip"),
    "etag_changed_after_cut": (4, _kind_newetag, None),
    "range_refused_after_cut": (5, _kind_range_refused, None),
    "unresolvable_host": (2, _kind_invalid_host, "host"),
    "events_slow": (2, _events("delay", delay=lambda rng: round(rng.uniform(0.3, 3), 1)),
                    "events"),
    "events_500": (2, _events("status500"), "events"),
    "events_never_answer": (2, _events("never"), "events"),
    "events_tls_silent": (2, _events("silent_tls"), "events"),
    "events_down": (2, _events("down"), "events"),
    "proxy_squid": (3, _proxy("squid"), "proxy"),
    "proxy_sign_in": (2, _proxy("squid_sign_in"), "proxy"),
    "proxy_gone": (2, _proxy("gone"), "proxy"),
    "disk_full_kept": (2, _kind_disk_full("kept"), "disk"),
    "disk_full_temp": (2, _kind_disk_full("temp"), "disk"),
    "killed_and_run_again": (4, _kind_kill, "kill"),
}

# Kinds after which the run must end with an error and no setup run, whatever else hits it.
MUST_FAIL = {"flipped_setup_byte", "flipped_document_byte", "unresolvable_host", "proxy_sign_in",
             "proxy_gone"}
# Kinds that the shipped installer always gets through: a plan of these alone (with the shipped
# limits, in its last run) must end installed.
RECOVERABLE = {"cut_document", "cut_signature", "cut_setup", "stall_short", "slow_link",
               "etag_changed_after_cut", "range_refused_after_cut", "events_slow", "events_500",
               "events_never_answer", "events_tls_silent", "events_down", "proxy_squid",
               "killed_and_run_again"}


def wine_seed(seed):
    return bool(seed & SEED_WINE)


def draw_plan(seed):
    """The plan of the run with `seed` (an int of 32 bits)."""
    rng = random.Random(seed)
    plan = {"seed": seed, "build": "windows" if wine_seed(seed) else "native",
            "program": "installer", "setup_bytes": 0, "checks": rng.random() < 0.75,
            "faults": [], "server": {}, "flip": None, "invalid_host": False,
            "events": {"mode": "healthy"}, "proxy": None, "disk": None, "kill": None, "runs": 1}
    # Mostly the setup as built (1.7 MB natively); some runs with a setup large enough for cuts
    # and kills to fall in the middle of a long transfer.
    plan["setup_bytes"] = rng.choice((0, 0, 0, 8 * MIB, 8 * MIB, 24 * MIB))
    count = rng.choices((1, 2, 3), weights=(5, 3, 2))[0]
    names = sorted(CATALOGUE)
    weights = [CATALOGUE[name][0] for name in names]
    groups = set()
    while len(plan["faults"]) < count:
        name = rng.choices(names, weights=weights)[0]
        group = CATALOGUE[name][2]
        if name in plan["faults"] or (group and group in groups):
            continue
        groups.add(group)
        plan["faults"].append(name)
        CATALOGUE[name][1](rng, plan)
    # Besides the faults, a share of the runs take the small limits, and a share of the failed
    # first runs are tried again by their user.
    if plan["program"] == "installer" and not plan.get("slow_ok") and rng.random() < 0.25:
        plan["program"] = "small_limits"
    if plan["runs"] == 1 and rng.random() < 0.3:
        plan["runs"] = 2
        plan["again_after_failure"] = True
    return plan


def run_seeds(master, count, wine):
    """The seeds of a soak of `count` runs from the `master` seed, the last `wine` of them under
    Wine."""
    rng = random.Random(master)
    seeds = []
    while len(seeds) < count:
        seed = rng.getrandbits(31)
        if len(seeds) >= count - wine:
            seed |= SEED_WINE
        if seed not in seeds:
            seeds.append(seed)
    return seeds


def must_install(plan):
    """Whether the plan's faults leave its installation no way to fail (see RECOVERABLE)."""
    return (plan["program"] == "installer" and not plan.get("disk") and not plan["flip"]
            and all(name in RECOVERABLE for name in plan["faults"]))


def must_fail(plan):
    return any(name in MUST_FAIL for name in plan["faults"])


def healthy_events(plan):
    """Whether every event of the plan's runs has a way to a server that answers at once."""
    return (plan["events"]["mode"] in HEALTHY_EVENTS
            and plan["proxy"] not in ("squid_sign_in", "gone"))
