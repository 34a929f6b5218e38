#!/usr/bin/env python3
"""Runs the installer through one plan of the soak (tests/soak/catalogue.py) and writes what it saw
from outside, with the invariants' verdicts (tests/soak/checks.py), to OUT/result.json:

    run_plan.py PLAN.json OUT

It runs in a machine of its own: tests/isolated (a network of its own, where the back end takes
the build's fixed ports, an X display and, under Wine, a copy of the test run's prefix), inside a
mount namespace of its own (QM_SOAK_OWN_MOUNTS=1), where the tmpfs of a full disk is mounted. The
build's facts come through the environment, as for the end-to-end scripts (tests/e2e/ctest_env.py).

What it watches from outside the installer: its exit code and the moment it ends; its standard
error (natively) or its window (under Wine) for the error it shows; the download server's record of
every request (bytes sent, range, agent, time of the last byte); the events server's record of
every event; the user's temporary folder, where the demo setup notes each of its runs and the
folder it ran from, whose program file is hashed while it runs (the installer holds it open for
the whole run of the setup, so what is hashed is what runs); the client's launches; and what is
left under local application data.
"""

import hashlib
import json
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
sys.path.insert(0, HERE)

import harness  # noqa: E402
from harness import (DEMO_SETUP, HELPERS_DIR, INSTALLER, ON_WINE, DownloadServer,  # noqa: E402
                     EventsServer, Machine, content, events_address)

import catalogue  # noqa: E402
import checks  # noqa: E402
from catalogue import DOCUMENT, MIB, SETUP, SIGNATURE  # noqa: E402

BASE = "/zell/final-ms3/"
PATHS = {DOCUMENT: BASE + "clientversioninfo.json", SIGNATURE: BASE + "clientversioninfo.json.sig",
         SETUP: BASE + "QuillmereLoginSetup.exe"}
WINDOW = "Quillmere Installer"
# How long one run of the installer may take before it counts as hung: the longest plan is a stall
# past the shipped low-speed limit (60 s) with the retries' pauses and the fallback after it.
RUN_LIMIT = 150 if not ON_WINE else 240
SLOW_RUN_LIMIT = 330 if not ON_WINE else 420
# Under Wine a moment of the run comes later: its programs start slowly.
WINE_TIME_FACTOR = 3
# The demo setup's run lasts this long (progress steps times their pause), time enough to hash
# the file it runs from.
SETUP_STEPS, SETUP_STEP_MS = 10, 150


# The errors a run can end with, as the English texts name them (src/ui/texts/en-gb.txt).
ERROR_KEYS = ("CouldNotInstallUac", "CouldNotInstall", "CouldNotStart", "UnknownError",
              "SingleInstanceOnly", "RemoteVersionInfoValidationError", "DownloadFailed",
              "ConnectionError", "WinXPShutdown")


def error_texts():
    """{key: the lines of its text} of the errors, without the link marks."""
    texts = {}
    path = os.path.join(harness.SOURCE_DIR, "src", "ui", "texts", "en-gb.txt")
    with open(path, encoding="utf-8") as source:
        for line in source:
            key, _, text = line.rstrip("\n").partition("=")
            if key in ERROR_KEYS:
                texts[key] = re.sub(r"</?a>", "", text).split("\\n")
    return texts


def shown_error(lines, texts):
    """(index, key) of the first error text among `lines` (the lines a run showed, in order), or
    None. Texts that begin alike are told apart by their next line."""
    for index, line in enumerate(lines):
        found = [key for key, text in texts.items() if line.strip() == text[0]]
        for key in sorted(found, key=lambda k: -len(texts[k])):
            rest = texts[key][1:]
            if lines[index + 1:index + 1 + len(rest)] == rest or len(found) == 1:
                return index, key
    return None


def sha256_of(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    with open(path, "rb") as source:
        return source.read()


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def signed_ranges(data, windows):
    """The byte ranges of a signed setup that its signature covers: a changed byte there makes the
    signature fail. Natively the file before the appended signature; for a PE file everything but
    the checksum, the certificate table's directory entry and the certificate table (Authenticode
    leaves them out)."""
    if not windows:
        (length,) = struct.unpack("<Q", data[-16:-8])
        return [(0, len(data) - 16 - length)]
    header = struct.unpack("<I", data[0x3C:0x40])[0]
    optional = header + 24
    magic = struct.unpack("<H", data[optional:optional + 2])[0]
    checksum = optional + 64
    directory = optional + (96 if magic == 0x10B else 112) + 4 * 8
    table, table_size = struct.unpack("<II", data[directory:directory + 8])
    cuts = sorted([(checksum, checksum + 4), (directory, directory + 8),
                   (table, table + table_size)])
    ranges, start = [], 0
    for low, high in cuts:
        if low > start:
            ranges.append((start, low))
        start = max(start, high)
    if start < len(data):
        ranges.append((start, len(data)))
    return ranges


def position_in(ranges, fraction):
    """The byte at `fraction` of the bytes in `ranges`."""
    total = sum(high - low for low, high in ranges)
    index = min(int(fraction * total), total - 1)
    for low, high in ranges:
        if index < high - low:
            return low + index
        index -= high - low
    raise ValueError("empty ranges")


def sysctl(name):
    try:
        with open("/proc/sys/" + name.replace(".", "/")) as value:
            return [int(part) for part in value.read().split()]
    except (OSError, ValueError):
        return [0]


def in_flight_bytes(proxied):
    """The most a loopback connection may hold between the server's writes and the installer's
    reads: the server's send buffer (net.ipv4.tcp_wmem's most), the installer's receive buffer (it
    asks for 4 MiB, which the kernel doubles, where net.core.rmem_max allows that, and otherwise
    lets the kernel grow it up to net.ipv4.tcp_rmem's most) and libcurl's own 512 KiB. Through a
    proxy, its two connections hold as much again."""
    asked = 4 * MIB
    receive = 2 * asked if asked <= sysctl("net.core.rmem_max")[0] else \
        sysctl("net.ipv4.tcp_rmem")[-1]
    held = sysctl("net.ipv4.tcp_wmem")[-1] + receive + 512 * 1024
    return 2 * held if proxied else held


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_port(port, timeout=10):
    def listening():
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.2).close()
            return True
        except OSError:
            return False
    return harness.wait_for(listening, timeout=timeout, interval=0.05)


SQUID_CONFIG = """http_port 127.0.0.1:{port}
pid_filename {folder}/squid.pid
access_log stdio:{folder}/access.log
cache_log {folder}/cache.log
cache_store_log none
cache deny all
cache_mem 0 MB
coredump_dir {folder}
shutdown_lifetime 0 seconds
dns_nameservers 127.0.0.1
dns_timeout 3 seconds
acl loopback src 127.0.0.0/8
{auth}http_access deny all
"""
SQUID_SIGN_IN = """auth_param basic program /usr/lib/squid/basic_ncsa_auth {folder}/passwords
auth_param basic realm office
acl signed_in proxy_auth REQUIRED
http_access allow loopback signed_in
"""


def start_squid(folder, sign_in):
    """Debian's squid as the user's proxy on a free loopback port: every loopback client may use it
    (for any port, CONNECT included); with `sign_in` only a user who signs in, which the installer
    never does (every request gets 407). Names it cannot resolve fail within seconds, as behind an
    office's name server (the run's network has none: a lookup would wait 30 s). Returns (process,
    port)."""
    os.makedirs(folder)
    # Squid drops to its own user, which writes the logs.
    os.chmod(folder, 0o777)
    port = free_port()
    auth = "http_access allow loopback\n"
    if sign_in:
        hashed = subprocess.run(["openssl", "passwd", "-apr1", "not-the-installers"], check=True,
                                capture_output=True, text=True).stdout.strip()
        with open(os.path.join(folder, "passwords"), "w") as out:
            out.write("office:%s\n" % hashed)
        os.chmod(os.path.join(folder, "passwords"), 0o644)
        auth = SQUID_SIGN_IN.format(folder=folder)
    config = os.path.join(folder, "squid.conf")
    with open(config, "w") as out:
        out.write(SQUID_CONFIG.format(port=port, folder=folder, auth=auth))
    process = subprocess.Popen(["squid", "-N", "-f", config], stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(folder, "squid.err"), "wb"))
    if not wait_port(port):
        process.kill()
        process.wait()
        raise RuntimeError("squid did not start: " + open(os.path.join(folder, "squid.err")).read())
    return process, port


class SetupWatcher(threading.Thread):
    """Hashes the program file of each run of the demo setup while it runs: the demo setup appends
    its arguments to QuillmereLoginSetup.runs and the folder it runs from to
    QuillmereLoginSetup.folders in the temporary folder, first thing, and then runs for
    SETUP_STEPS * SETUP_STEP_MS."""

    def __init__(self, machine):
        super().__init__(daemon=True)
        self.machine = machine
        self.seen = []
        self.stopping = threading.Event()

    def run(self):
        runs = os.path.join(self.machine.temp, "QuillmereLoginSetup.runs")
        while not self.stopping.is_set():
            try:
                count = len(read(runs).splitlines())
                moment = os.stat(runs).st_mtime
            except OSError:
                count = 0
            while len(self.seen) < count:
                self.seen.append(self.hash_run(len(self.seen), moment))
            self.stopping.wait(0.02)

    def hash_run(self, index, moment):
        record = {"index": index, "started": moment, "seen": time.time()}
        deadline = time.monotonic() + 1.0
        folders = []
        while len(folders) <= index and time.monotonic() < deadline:
            folders = self.machine.setup_folders()
            time.sleep(0.01)
        candidates = []
        if len(folders) > index:
            name = re.split(r"[\\/]", folders[index]["program"].rstrip("\\/"))[-1]
            candidates.append(os.path.join(self.machine.temp, name))
            record["program_folder"] = folders[index]["program"]
        # Wherever the record points, every setup folder in the temporary folder is looked at.
        try:
            candidates += [os.path.join(self.machine.temp, name)
                           for name in sorted(os.listdir(self.machine.temp))]
        except OSError:
            pass
        for folder in candidates:
            path = os.path.join(folder, "QuillmereLoginSetup.exe")
            try:
                data = read(path)
            except OSError:
                continue
            record.update(digest=sha256_of(data), size=len(data), path=path)
            return record
        record["error"] = "no setup file found to hash"
        return record

    def stop(self):
        self.stopping.set()
        self.join()


class StderrReader(threading.Thread):
    """Reads the installer's standard error line by line, noting when each line came."""

    def __init__(self, stream):
        super().__init__(daemon=True)
        self.stream = stream
        self.lines = []

    def run(self):
        for raw in iter(self.stream.readline, b""):
            self.lines.append((time.time(), raw.decode("utf-8", "replace").rstrip("\n")))
        self.stream.close()


def session_processes(session):
    """The processes of the session `session` (natively the installer's), but zombies."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.getsid(int(pid)) != session:
                continue
            with open("/proc/%s/stat" % pid) as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
            found.append(int(pid))
        except (OSError, IndexError):
            continue
    return found


class PlanRun:
    def __init__(self, plan, out):
        self.plan = plan
        self.out = out
        self.folder = tempfile.mkdtemp(prefix="qm-soak-")
        self.machine = Machine(self.folder)
        self.machine.use_locale("en_GB")
        self.cwd = os.path.join(self.folder, "cwd")
        os.makedirs(self.cwd)
        open(os.path.join(self.cwd, "log.conf"), "w").close()
        self.content = os.path.join(self.folder, "content")
        self.cleanups = []
        self.current = None
        self.facts = {"runs": []}
        self.error_texts = error_texts()

    # The files served.

    def prepare_content(self):
        plan = self.plan
        content.make_content(self.content, DEMO_SETUP)
        served = os.path.join(self.content, PATHS[SETUP].lstrip("/"))
        self.machine.pad_signed(served, plan["setup_bytes"], os.path.join(self.folder, "unsigned"),
                                random.Random(plan["seed"]).randbytes)
        original = read(served)
        self.setup_url = "http://%s%s" % (harness.HOSTS["DOWNLOAD_HOST"], PATHS[SETUP])
        url = "QuillmereLoginSetup.exe"
        if plan["invalid_host"]:
            self.setup_url = url = "http://downloads.soak-%d.invalid:%d%s" % (
                plan["seed"] % 1000, harness.host_port(harness.HOSTS["DOWNLOAD_HOST"]),
                PATHS[SETUP])
        full = {"url": url}
        if plan["checks"]:
            full.update(size=len(original), sha256=sha256_of(original))
        content.write_document(self.content, "FINAL", {"version": "2.10.0", "full": full})
        flip = plan["flip"]
        if flip and flip["file"] == SETUP:
            # With the document's digest every byte is checked; without it, only the bytes that
            # the signature covers are flipped (Authenticode leaves some out, by its design).
            ranges = ([(0, len(original))] if plan["checks"]
                      else signed_ranges(original, ON_WINE))
            at = position_in(ranges, flip["at"])
            flipped = bytearray(original)
            flipped[at] ^= 0x01
            write(served, bytes(flipped))
            self.facts["flipped_at"] = at
        document_path = os.path.join(self.content, PATHS[DOCUMENT].lstrip("/"))
        if flip and flip["file"] == DOCUMENT:
            data = bytearray(read(document_path))
            at = min(int(flip["at"] * len(data)), len(data) - 1)
            data[at] ^= 0x01
            write(document_path, bytes(data))
            self.facts["flipped_at"] = at
        self.served = read(served)
        stat = os.stat(served)
        self.facts["in_flight"] = in_flight_bytes(plan["proxy"] in ("squid", "squid_sign_in"))
        self.facts["setup"] = {
            "size": len(original), "sha256": sha256_of(original),
            "served_sha256": sha256_of(self.served), "url": self.setup_url,
            "etags": ['"%x-%x"' % (stat.st_mtime_ns, stat.st_size),
                      '"%x-%x-new"' % (stat.st_mtime_ns, stat.st_size)]}
        self.sizes = {name: os.path.getsize(os.path.join(self.content, path.lstrip("/")))
                      for name, path in PATHS.items()}

    def server_faults(self):
        faults = {}
        for name, listed in self.plan["server"].items():
            size = self.sizes[name]
            resolved = []
            for fault in listed:
                fault = dict(fault)
                if "after_fraction" in fault:
                    fault["after"] = min(int(fault.pop("after_fraction") * size), size - 1)
                if "rate_seconds" in fault:
                    fault["rate"] = max(1000, int(size / fault.pop("rate_seconds")))
                resolved.append(fault)
            # A fault for every request (no "times") comes after those with a count, which it
            # would otherwise keep from ever applying.
            faults[PATHS[name]] = sorted(resolved, key=lambda f: f.get("times", -1) < 0)
        self.facts["server_faults"] = faults
        return faults

    # The back end and the user's network.

    def start_events(self):
        mode = self.plan["events"]["mode"]
        options = {"delay": ["--delay", str(self.plan["events"].get("delay", 1))],
                   "status500": ["--status", "500"], "never": ["--never-answer"]}
        if mode in ("healthy", "delay", "status500", "never"):
            self.events = EventsServer("PRODUCTION", *options.get(mode, []))
            self.events.__enter__()
            self.cleanups.append(lambda: self.events.__exit__(None, None, None))
        else:
            self.events = None
        if mode == "silent_tls":
            address, port = events_address("PRODUCTION")
            process = subprocess.Popen(
                [sys.executable, os.path.join(HERE, "silent_listener.py"), address, str(port)],
                stdout=subprocess.PIPE, text=True)
            self.cleanups.append(lambda: (process.kill(), process.wait()))
            if not process.stdout.readline().startswith("listening on "):
                raise RuntimeError("the silent listener did not start")

    def start_proxy(self):
        proxy = self.plan["proxy"]
        if not proxy:
            return
        if proxy == "gone":
            port = free_port()
        else:
            process, port = start_squid(os.path.join(self.out, "squid"),
                                        proxy == "squid_sign_in")
            self.cleanups.append(lambda: (process.terminate(), process.wait()))
        # "<-loopback>": the back end's loopback hosts go through the proxy too.
        self.machine.use_proxy_settings("127.0.0.1:%d" % port, "<-loopback>")

    def fill_disk(self):
        disk = self.plan["disk"]
        if not disk:
            return
        if os.environ.get("QM_SOAK_OWN_MOUNTS") != "1":
            raise RuntimeError("a full disk needs a mount namespace of the run's own")
        target = (os.path.dirname(self.machine.kept_download_folder()) if disk["where"] == "kept"
                  else self.machine.temp)
        os.makedirs(target, exist_ok=True)
        room = max(64 * 1024, int(disk["room_fraction"] * self.sizes[SETUP]) // 4096 * 4096)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % room, "tmpfs", target],
                       check=True, capture_output=True)
        self.cleanups.append(lambda: subprocess.run(["umount", "-l", target], check=False))
        self.facts["disk"] = {"target": target, "room": room}

    # What the run leaves.

    def kept_state(self):
        """What is under the installer's folder of local application data (the kept download's
        parent), with the kept partial download and its record, and apart from it the events
        journal's entries and their bytes."""
        parent = os.path.dirname(self.machine.kept_download_folder())
        entries = []
        for root, folders, files in os.walk(parent):
            for name in folders + files:
                entries.append(os.path.relpath(os.path.join(root, name), parent))
        # The events journal beside it: the events the run could not deliver.
        journal = self.machine.events_journal_folder()
        names = [entry.split("/", 1)[1] for entry in entries if entry.startswith("Events/")]
        state = {"entries": sorted(entry for entry in entries
                                   if entry != "Events" and not entry.startswith("Events/")),
                 "journal": {"names": sorted(names),
                             "bytes": sum(os.path.getsize(os.path.join(journal, name))
                                          for name in names
                                          if os.path.isfile(os.path.join(journal, name)))}}
        partial = os.path.join(self.machine.kept_download_folder(), "download.partial")
        record = os.path.join(self.machine.kept_download_folder(), "download.record")
        if os.path.isfile(partial):
            data = read(partial)
            state["partial"] = {"size": len(data), "prefix": self.served.startswith(data)}
        if os.path.isfile(record):
            fields = {}
            for line in read(record).decode("utf-8", "replace").splitlines():
                name, _, value = line.partition("=")
                fields[name] = value
            state["record"] = fields
        return state

    def log_error(self):
        """The installer's own name of the error it raised, from its log ("" when none)."""
        try:
            for line in reversed(harness.messages(self.machine.log_lines())):
                if line.startswith("ERROR: Exception occurred: "):
                    return line[len("ERROR: Exception occurred: "):]
        except (FileNotFoundError, AssertionError):
            pass
        return ""

    def setup_run_count(self):
        return len(self.machine.setup_runs())

    # One run of the installer.

    def program(self):
        if self.plan["program"] == "small_limits":
            return self.machine.helper("small_limits_installer")
        return INSTALLER

    def run_once(self, index, kill):
        machine = self.machine
        facts = {"index": index, "killed": False, "hung": False}
        temp_before = set(machine.temp_entries())
        runs_before = self.setup_run_count()
        requests_before = len(self.downloads.requests())
        limit = SLOW_RUN_LIMIT if self.plan.get("slow_ok") else RUN_LIMIT
        err_path = os.path.join(self.out, "run%d.stderr" % index)
        popen = {"stdin": subprocess.DEVNULL}
        if ON_WINE:
            popen["stderr"] = open(err_path, "wb")
        else:
            popen.update(stderr=subprocess.PIPE, start_new_session=True)
        facts["start"] = time.time()
        process = machine.start(self.program(), cwd=self.cwd, **popen)
        self.current = process
        before = {"temp": temp_before, "runs": runs_before, "requests": requests_before}
        try:
            return self.watch_run(process, facts, kill, popen, err_path, before, limit)
        except BaseException:
            self.end_current()
            raise
        finally:
            self.current = None

    def end_current(self):
        """Ends the installer run under way and what it started (natively its session), when the
        plan's run is ended from outside."""
        process = self.current
        if process and process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGKILL) if not ON_WINE else process.kill()
            except OSError:
                pass

    def watch_run(self, process, facts, kill, popen, err_path, before, limit):
        """Watches the installer `process` to its end (killing it where `kill` says, closing its
        error window under Wine), then notes what the run showed and left: `facts`."""
        machine = self.machine
        index = facts["index"]
        requests_before = before["requests"]
        reader = None
        if not ON_WINE:
            reader = StderrReader(process.stderr)
            reader.start()
        kill_at = None
        if kill and "at_seconds" in kill:
            kill_at = facts["start"] + kill["at_seconds"] * (WINE_TIME_FACTOR if ON_WINE else 1)
        kill_bytes = None
        if kill and "at_fraction" in kill:
            kill_bytes = int(kill["at_fraction"] * self.sizes[SETUP])
        next_look = 0
        while process.poll() is None:
            now = time.time()
            if now - facts["start"] > limit:
                facts["hung"] = True
                process.kill()
                break
            if kill_at is not None and now >= kill_at or kill_bytes is not None and \
                    self.setup_sent(requests_before) >= kill_bytes:
                process.kill()
                facts["killed"], facts["kill_time"] = True, time.time()
                break
            if ON_WINE and now >= next_look and "error_shown" not in facts:
                next_look = now + 0.5
                if machine.logged_error():
                    self.close_error_window(facts)
            time.sleep(0.05)
        process.wait()
        facts["end"] = time.time()
        facts["exit_code"] = process.returncode
        if ON_WINE:
            popen["stderr"].close()
        self.wait_for_leftovers(process, facts)
        if reader:
            reader.join(timeout=30)
            lines = reader.lines
            write(err_path, "\n".join(text for _, text in lines).encode())
        else:
            lines = [(None, line) for line in read(err_path).decode("utf-8", "replace")
                     .splitlines()]
        facts["sanitizer"] = [text for _, text in lines
                              if re.search(r"ERROR: \w+Sanitizer|runtime error:", text)]
        if not ON_WINE:
            # The terminal stand-in prints the error's text, then its code; the stand-in does not
            # wait for an answer where standard input is no terminal: shown is closed.
            found = shown_error([text for _, text in lines], self.error_texts)
            if found:
                index_, key = found
                facts["error_shown"] = facts["error_closed"] = lines[index_][0]
                facts["shown_error"] = key
                facts["error_text"] = lines[index_][1]
            for _, text in lines:
                if text.startswith("Error code QM-"):
                    facts["error_code"] = text.split()[2]
        runs = self.setup_run_count() - before["runs"]
        if runs and not facts["killed"]:
            # The client opens once the setup is done; it notes its launch itself.
            harness.wait_for(machine.client_launches, timeout=15)
        facts["setup_runs"] = runs
        facts["launches"] = len(machine.client_launches())
        try:
            facts["launch_time"] = os.stat(os.path.join(
                machine.client_folder(), "qmclient-launches.txt")).st_mtime
        except OSError:
            pass
        facts["log_error"] = self.log_error()
        facts["temp_new"] = sorted(set(machine.temp_entries()) - before["temp"])
        self.keep_leftovers(index, facts["temp_new"])
        facts["kept"] = self.kept_state()
        facts["requests"] = [requests_before, len(self.downloads.requests())]
        self.keep_log(index)
        return facts

    def setup_sent(self, first):
        try:
            return max([r["sent"] for r in self.downloads.requests()[first:]
                        if r["path"] == PATHS[SETUP]] or [0])
        except OSError:
            return 0

    def close_error_window(self, facts):
        """Under Wine: once the run has logged its error, reads the error from the window (for up
        to 10 s, until the window shows one of the errors' texts) and closes the window a second
        later, as the user who reads it would."""
        facts["error_shown"] = time.time()
        deadline = time.monotonic() + 10
        while True:
            state = self.machine.window_state(WINDOW) or {}
            facts["window_texts"] = state.get("texts", [])
            facts["window_icon"] = state.get("icon")
            for text in facts["window_texts"]:
                found = shown_error(text.split("\n"), self.error_texts)
                if found:
                    facts["shown_error"] = found[1]
                    facts.setdefault("error_text", text.split("\n")[found[0]])
                match = re.search(r"Error code (QM-[\w-]+)", text)
                if match:
                    facts["error_code"] = match.group(1)
            if "shown_error" in facts or time.monotonic() > deadline:
                break
            time.sleep(0.3)
        time.sleep(1)
        self.machine.probe("post", WINDOW, "16", "0", "0")  # WM_CLOSE
        facts["error_closed"] = time.time()

    def wait_for_leftovers(self, process, facts):
        """Waits for what the run started and left running (a setup or downloader that a killed
        installer leaves behind finishes on its own), ending it after 60 s."""
        if ON_WINE:
            try:
                self.machine.wait_idle()
            except subprocess.TimeoutExpired:
                facts["leftovers_ended"] = True
            return
        deadline = time.time() + 60
        while session_processes(process.pid) and time.time() < deadline:
            time.sleep(0.05)
        left = session_processes(process.pid)
        if left:
            facts["leftovers_ended"] = True
            for pid in left:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass

    def keep_leftovers(self, index, names):
        """Copies what a run left in the temporary folder beside its log, for the report."""
        for name in names:
            source = os.path.join(self.machine.temp, name)
            target = os.path.join(self.out, "run%d.left" % index, name)
            try:
                if os.path.isdir(source):
                    shutil.copytree(source, target)
                else:
                    os.makedirs(os.path.dirname(target), exist_ok=True)
                    shutil.copy(source, target)
            except OSError:
                pass

    def keep_log(self, index):
        path = os.path.join(self.machine.log_folder(), "installer.log")
        try:
            os.replace(path, os.path.join(self.out, "run%d.installer.log" % index))
        except OSError:
            try:
                shutil.copy(path, os.path.join(self.out, "run%d.installer.log" % index))
                os.remove(path)
            except OSError:
                pass

    # The whole plan.

    def run(self):
        plan = self.plan
        self.prepare_content()
        self.downloads = DownloadServer(self.content).__enter__()
        self.cleanups.append(lambda: self.downloads.__exit__(None, None, None))
        self.downloads.faults(self.server_faults())
        self.start_events()
        self.start_proxy()
        self.fill_disk()
        self.machine.setup_options(progress_steps=SETUP_STEPS, step_ms=SETUP_STEP_MS)
        watcher = SetupWatcher(self.machine)
        watcher.start()
        self.cleanups.append(watcher.stop)
        started = time.time()
        for index in range(plan["runs"]):
            if index > 0 and not plan["kill"] and self.facts["runs"][-1]["setup_runs"]:
                break  # installed: nothing to try again
            facts = self.run_once(index, plan["kill"] if index == 0 else None)
            self.facts["runs"].append(facts)
        self.facts["wall"] = time.time() - started
        watcher.stop()
        self.facts["watched"] = watcher.seen
        self.facts["setup_run_lines"] = self.machine.setup_runs()
        self.facts["requests"] = [dict(r, file=next((n for n, p in PATHS.items()
                                                     if r["path"] == p), r["path"]))
                                  for r in self.downloads.requests()]
        self.facts["events"] = ([{"time": e["time"], "type": e["body"].get("type"),
                                  "error": e["body"].get("error")}
                                 for e in self.events.events() if isinstance(e["body"], dict)]
                                if self.events else [])
        self.facts["client_installed"] = os.path.isdir(self.machine.client_folder())


def main():
    plan_path, out = sys.argv[1], sys.argv[2]
    with open(plan_path) as source:
        plan = json.load(source)
    os.makedirs(out, exist_ok=True)
    result = {"plan": plan}
    runner = None

    def ended(number, _frame):
        raise SystemExit(128 + number)
    # Ended from outside (the soak's limit, ctest's time-out): the servers and the run under way
    # are ended on the way out.
    signal.signal(signal.SIGTERM, ended)
    try:
        runner = PlanRun(plan, out)
        runner.run()
        result["facts"] = runner.facts
        result["violations"] = checks.evaluate(plan, runner.facts)
        result["summary"] = checks.summary(plan, runner.facts)
    except BaseException:  # noqa: BLE001 - whatever broke is the soak's, reported as such
        result["runner_error"] = traceback.format_exc()
        if runner:
            result["facts"] = runner.facts
    finally:
        if runner:
            runner.end_current()
            for cleanup in reversed(runner.cleanups):
                try:
                    cleanup()
                except Exception:  # noqa: BLE001
                    pass
            shutil.rmtree(runner.folder, ignore_errors=True)
    with open(os.path.join(out, "result.json"), "w") as target:
        json.dump(result, target, indent=1)


if __name__ == "__main__":
    main()
