"""Runs the built installer as a user would, natively or under Wine, and reads what it leaves.

The test run passes the build's facts through the environment (set by tests/e2e/CMakeLists.txt):
QM_PLATFORM (the machine class: "native", "windows" for the 32-bit program under Wine's 32-bit
loader, "windows64" for the 64-bit test build under its 64-bit loader), QM_INSTALLER (the program),
QM_HELPERS_DIR (the helper programs), QM_WINEPREFIX (the run's Wine prefix), QM_ARTIFACTS (where
screenshots go).

A test reads as the same steps on every platform: it starts programs, reads the log, the registry
and the windows through its `Machine`, whose class holds what differs between the platforms.
"""

import contextlib
import fcntl
import getpass
import json
import os
import select
import shutil
import struct
import subprocess
import tempfile
import time
import sys
import unittest

PLATFORM = os.environ.get("QM_PLATFORM", "native")
INSTALLER = os.environ.get("QM_INSTALLER", "")
HELPERS_DIR = os.environ.get("QM_HELPERS_DIR", "")
WINEPREFIX = os.environ.get("QM_WINEPREFIX", "")
ARTIFACTS = os.environ.get("QM_ARTIFACTS", tempfile.gettempdir())
SOURCE_DIR = os.environ.get("QM_SOURCE_DIR", "")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "backend"))
import content  # noqa: E402  (the download server's files, tools/backend/content.py)
DEMO_SETUP = os.environ.get("QM_DEMO_SETUP", "")

COMPANY, PRODUCT = "Quillworks", "QuillmereClient"
ROOTS = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}
UNINSTALL_KEY = ("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                 "{5e1f0c3a-9b7d-4c2e-8a61-3f4d2b9c7e05}_is1")
# What the demo setup writes into the registry.
CLIENT_KEYS = [UNINSTALL_KEY, "HKCU\\Software\\Classes\\qmclient",
               "HKLM\\Software\\Classes\\qmclient"]
# The signature a native setup carries at its end: the CMS signature, its length (8 bytes), the
# magic (tools/pki/sign-appended).
APPENDED_MAGIC = b"QMCMSSIG"


# The build's back-end hosts (host or host:port), as CMake configured them.
HOSTS = {name: os.environ.get("QM_" + name, "") for name in (
    "EVENTS_HOST_DEV", "EVENTS_HOST_INTEGRATION", "EVENTS_HOST_SANDBOX", "EVENTS_HOST_PRODUCTION",
    "UPDATE_HOST_INTEGRATION", "DOWNLOAD_HOST")}
BUILD_DIR = os.environ.get("QM_BUILD_DIR", "")
# The address behind the "Support" link of the texts, as the build has it.
SUPPORT_URL = os.environ.get("QM_SUPPORT_URL", "")


@contextlib.contextmanager
def port_lock(port):
    """Holds a machine-wide lock on a loopback port, so that tests that share the machine's network
    (runs of several builds or checkouts, where tests/isolated could make no network namespace)
    take turns with the servers of the development back end. A test in a namespace of its own
    (QM_ISOLATED_NAMESPACE) has its loopback to itself and takes no lock."""
    if os.environ.get("QM_ISOLATED_NAMESPACE"):
        yield
        return
    with open("/tmp/quillmere-port-%d.lock" % port, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


def host_port(host):
    """The port of a "host:port" text (80 without one)."""
    return int(host.rsplit(":", 1)[1]) if ":" in host else 80


def start_backend(script, *args, what):
    """Starts the development back end's tools/backend/`script` with `args` and waits for the
    "listening on PORT" line it prints once it serves; returns (process, PORT). A server that
    does not start is ended, and RuntimeError says that `what` did not start."""
    process = subprocess.Popen(
        ["python3", os.path.join(SOURCE_DIR, "tools", "backend", script)] + list(args),
        stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if not line.startswith("listening on "):
        stop_backend(process)
        raise RuntimeError(what + " did not start")
    return process, int(line.split()[2])


def stop_backend(process):
    """Ends a server that start_backend started (None: there is none)."""
    if process:
        process.terminate()
        process.wait(timeout=10)
        process.stdout.close()


class DownloadServer:
    """The development download server (tools/backend/download_server.py) on the build's download
    host, serving `root`, for the length of a with-block."""

    def __init__(self, root):
        self.root = root
        self.port = host_port(HOSTS["DOWNLOAD_HOST"] or "127.0.0.1:0")
        self.base = "http://127.0.0.1:%d" % self.port
        self.process = None
        self.lock = None

    def __enter__(self):
        self.lock = port_lock(self.port)
        self.lock.__enter__()
        try:
            self.process, _ = start_backend("download_server.py", "--port", str(self.port),
                                            "--root", self.root, what="the download server")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        stop_backend(self.process)
        self.lock.__exit__(None, None, None)

    def control(self, path, body=None):
        import json
        import urllib.request
        data = None if body is None else json.dumps(body).encode()
        with urllib.request.urlopen(self.base + path, data=data, timeout=10) as answer:
            return json.loads(answer.read() or b"null") if path == "/__requests" else None

    def faults(self, faults):
        """Sets the fault modes: {path: {"mode": ..., "times": n}}."""
        self.control("/__faults", faults)

    def requests(self):
        return self.control("/__requests")


# The selector words of installer.ini (docs/installer-ini.md) that choose an environment; PRODUCTION
# is what no word selects.
ENVIRONMENT_WORDS = {"DEV": "nib-dev-g4s8", "INTEGRATION": "nib-integration-b7l2",
                     "SANDBOX": "nib-sandbox-m1y6"}
# The five keys every event body carries.
ENVELOPE_KEYS = {"client_installation_id", "client_version_info", "localtime", "type",
                 "update_channel_string"}


def events_address(environment):
    """(address, port) where the build posts the events of `environment`: the configured host
    (localhost as 127.0.0.1), on port 8443 outside production."""
    host = HOSTS["EVENTS_HOST_" + environment]
    if environment == "PRODUCTION":
        host, port = (host.rsplit(":", 1)[0], int(host.rsplit(":", 1)[1])) if ":" in host \
            else (host, 443)
    else:
        port = 8443
    return ("127.0.0.1" if host == "localhost" else host), port


def write_installer_ini(folder, environment=None, channel_word=None):
    """Writes installer.ini into `folder` selecting `environment` (a name of ENVIRONMENT_WORDS;
    None or PRODUCTION: no environment line) and, when given, the update channel's word."""
    lines = ["[INSTALLER]"]
    if channel_word:
        lines.append("updateChannel=" + channel_word)
    if environment in ENVIRONMENT_WORDS:
        lines.append("environment=" + ENVIRONMENT_WORDS[environment])
    with open(os.path.join(folder, "installer.ini"), "w", newline="\r\n") as ini:
        ini.write("\n".join(lines) + "\n")


class EventsServer:
    """The development events server (tools/backend/events_server.py) on the build's events host of
    `environment`, with the development PKI of the build, for the length of a with-block. `options`
    go to the server as they stand ("--status", "204"; "--hold-first"; "--delay", "1" ...).
    `certificate` and `client_ca` name the server's certificate and the CA it takes clients'
    certificates from, as file stems of the build's PKI: "foreign-server" presents a certificate
    of another CA, "foreign-ca" refuses the installer's certificate."""

    def __init__(self, environment="PRODUCTION", *options, certificate="events-server",
                 client_ca="ca"):
        self.address, self.port = events_address(environment)
        self.options = list(options)
        self.certificate, self.client_ca = certificate, client_ca
        self.folder = tempfile.mkdtemp(prefix="qm-events-")
        self.path = os.path.join(self.folder, "events.jsonl")
        self.process = None
        self.lock = None

    def __enter__(self):
        self.lock = port_lock(self.port)
        self.lock.__enter__()
        pki = os.path.join(BUILD_DIR, "pki")
        try:
            self.process, _ = start_backend(
                "events_server.py", "--bind", self.address, "--port", str(self.port),
                "--cert", os.path.join(pki, self.certificate + ".crt.pem"),
                "--key", os.path.join(pki, self.certificate + ".private.pem"),
                "--ca", os.path.join(pki, self.client_ca + ".crt.pem"), "--events", self.path,
                *self.options, what="the events server")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        stop_backend(self.process)
        self.lock.__exit__(None, None, None)
        shutil.rmtree(self.folder, ignore_errors=True)

    def clear(self):
        """Forgets the events recorded so far."""
        open(self.path, "w").close()

    def events(self, installation_id=None):
        """The recorded events ({"body", "subject", "time"}) in arrival order; with
        `installation_id`, only those of that installation (other test runs on this machine may
        post to the same host)."""
        return read_events(self.path, installation_id)


class ForwardProxy:
    """The development forwarding proxy (tools/backend/forward_proxy.py) on a free loopback port,
    for the length of a with-block: an office's proxy, the only one that resolves the host names
    under ".invalid" (to the loopback address). `address` is its "127.0.0.1:PORT"."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="qm-proxy-")
        self.path = os.path.join(self.folder, "proxy.jsonl")
        self.process = None
        self.address = None

    def __enter__(self):
        try:
            self.process, port = start_backend("forward_proxy.py", "--port", "0",
                                               "--log", self.path, what="the forwarding proxy")
        except BaseException:
            self.__exit__(None, None, None)
            raise
        self.address = "127.0.0.1:%d" % port
        return self

    def __exit__(self, *exc):
        stop_backend(self.process)
        shutil.rmtree(self.folder, ignore_errors=True)

    def requests(self):
        """What the proxy took so far, in order: {"method" (CONNECT or the HTTP method), "target"
        (as the client sent it), "host", "port", "forwarded" (whether it reached the host)}."""
        try:
            with open(self.path, encoding="utf-8") as lines:
                return [json.loads(line) for line in lines if line.strip()]
        except FileNotFoundError:
            return []


def read_events(path, installation_id=None):
    """The events that an events server recorded in the file `path` (see EventsServer.events)."""
    import json
    try:
        with open(path, encoding="utf-8") as lines:
            events = [json.loads(line) for line in lines if line.strip()]
    except FileNotFoundError:
        return []
    if installation_id is None:
        return events
    return [event for event in events if isinstance(event["body"], dict)
            and event["body"].get("client_installation_id") == installation_id]


# The user's Internet settings, where Windows keeps the proxy of the settings page.
INTERNET_SETTINGS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"


def connection_settings(proxy, bypass):
    """The connection settings record ("DefaultConnectionSettings") of a manual proxy without
    automatic configuration: version 0x46, a change counter, the flags (direct | proxy), then the
    proxy, the bypass list and the (empty) configuration script address, each as a length and its
    bytes."""
    def text(value):
        data = value.encode("ascii")
        return struct.pack("<I", len(data)) + data
    return (struct.pack("<III", 0x46, 1, 0x01 | 0x02) + text(proxy) + text(bypass) + text("")
            + bytes(32))


def windows_path(path):
    """A Unix path as Wine's programs see it, on drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class BaseMachine:
    """The environment one test runs the installer in: the operations every test uses, the same
    on every platform. Each platform is a subclass (NativeMachine, Wine32Machine, Wine64Machine);
    what differs between them lives there, never in a test. `Machine` names the class of this
    test run's build (QM_PLATFORM)."""

    # What the platform is and can do.
    windows = False        # a Windows build (task dialog, registry, kernel objects, urlmon)
    reads_tag = False      # the program reads its download tag (only 32-bit images carry one)
    line_ending = b"\n"    # of the log file
    source_prefix = "src/"  # how the log's lines name their source files
    exe = ""               # the file name ending of programs
    library_suffix = ".so"  # the file name ending of libraries (DLLs)
    # The registry view in which the build's programs, and the shell they call, read the classes
    # (HKCR): their own bitness's. The installer's own keys are in the 32-bit view on every build.
    program_view = 32

    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ)
        # The demo client a run opens closes its window soon.
        self.env["QM_DEMO_CLIENT_SECONDS"] = "1"

    # Programs.

    def command(self, program, *args):
        """The command line that starts `program` with `args` on this platform."""
        return [program] + list(args)

    def start(self, program, *args, cwd=None, **popen):
        # Standard input is no terminal unless a test says otherwise: the POSIX display waits for
        # Enter after an error when it is one.
        popen.setdefault("stdin", subprocess.DEVNULL)
        return subprocess.Popen(self.command(program, *args), cwd=cwd or self.folder,
                                env=self.env, **popen)

    def run(self, program, *args, cwd=None, timeout=120, **popen):
        process = self.start(program, *args, cwd=cwd, **popen)
        try:
            process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        return process.returncode

    def output(self, program, *args, cwd=None, timeout=120):
        """(exit code, standard output, standard error) of a console program run to its end. The
        output goes through files, not pipes: a wineserver started by the program inherits its
        handles and would hold pipes open until it exits, seconds later."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = self.run(program, *args, cwd=cwd, timeout=timeout, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            return code, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")

    def helper(self, name):
        return os.path.join(HELPERS_DIR, name + self.exe)

    def prefer_planted_library(self, name):
        """Makes the programs take a library `name` ("version") found beside them before the
        system's own, as Windows does for a DLL that is no KnownDLL (natively the demo setup's
        stand-in always does)."""

    def marker_library(self):
        """The library that leaves "<its file name>.loaded" beside itself when it is loaded
        (tests/helpers/planted_dll_*.cpp)."""
        return os.path.join(HELPERS_DIR, "planted_dll" + self.library_suffix)

    def path(self, path):
        """A host path as the programs of this platform name it."""
        return path

    def wait_idle(self):
        """Waits until every program this machine started has ended."""

    def use_locale(self, locale):
        """Runs the programs in the POSIX locale `locale` ("de_DE", say), from which Wine and the
        POSIX build take the UI language."""
        for name in ("LC_ALL", "LC_MESSAGES"):
            self.env.pop(name, None)
        self.env["LANG"] = locale + ".UTF-8"

    def use_temp_folder(self, folder):
        """Makes `folder` the user's temporary folder for the programs; returns a function that
        restores the usual one."""
        raise NotImplementedError

    def request_close(self, process):
        """Asks the running installer `process` to close, as the user does (its window's Close
        button, or Ctrl-C at the terminal display)."""
        raise NotImplementedError

    def close_error(self, logging, timeout):
        """Once a failing run shows its error, closes it as the user would, where the program
        waits for that (a window); `logging`: whether the run writes its log. Natively the run
        prints the failure and goes on at once: nothing to do."""

    def logged_error(self):
        """Whether the run's log holds its error line yet."""
        try:
            return b"ERROR" in self.log_bytes()
        except FileNotFoundError:
            return False

    # The window (Windows platforms only).

    def probe(self, *args):
        raise unittest.SkipTest("no window probe on this platform")

    def window_state(self, target):
        """The probe's state of the window `target` (a title, or "#HANDLE"); None when absent."""
        state = self.probe("state", target)
        return state if state.get("found", True) else None

    def photograph(self, state, path):
        """Saves the window of a probe `state` (frame and all) from the X display as the PNG
        `path`."""
        left, top, right, bottom = state["rect"]
        subprocess.run(["import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", path],
                       check=False, capture_output=True)

    @classmethod
    def make_prefix(cls, prefix):
        """Makes a fresh Wine prefix at `prefix` for this platform's programs (nothing to make
        natively)."""

    # Signatures in the build's own format.

    def sign(self, source, target, signer="codesign"):
        """Signs the program `source` as `target` with the development PKI's `signer`."""
        raise NotImplementedError

    def unsign(self, signed, target):
        """Writes the program `signed` without its signature to `target`."""
        raise NotImplementedError

    # The log.

    def log_folder(self):
        return os.path.join(self.local_app_data, COMPANY, PRODUCT)

    def log_bytes(self, path=None):
        with open(path or os.path.join(self.log_folder(), "installer.log"), "rb") as log:
            return log.read()

    def log_lines(self, path=None):
        """The lines of the log (at `path`, or in its usual place) without their line ends, which
        must be CR LF under Windows and LF natively."""
        data = self.log_bytes(path)
        assert data.endswith(self.line_ending), data[-40:]
        lines = data[: -len(self.line_ending)].split(self.line_ending)
        assert not any(b"\n" in line or b"\r" in line for line in lines), data
        return [line.decode("utf-8") for line in lines]

    def forget_log(self):
        shutil.rmtree(self.log_folder(), ignore_errors=True)

    # The demo setup and the demo client.

    def client_folder(self):
        """Where the demo setup installs the demo client."""
        return os.path.join(self.program_files, COMPANY, "Quillmere Client")

    def setup_options(self, **options):
        """How the next runs of the demo setup behave (tools/demo_setup/DemoSetup.h): exit_code,
        second_exit_code, install, progress_steps, step_ms; read from the temporary folder."""
        with open(os.path.join(self.temp, "QuillmereLoginSetup.options"), "w") as out:
            json.dump(options, out)

    def setup_runs(self):
        """The argument lines of the demo setup's runs so far."""
        try:
            with open(os.path.join(self.temp, "QuillmereLoginSetup.runs")) as runs:
                return runs.read().splitlines()
        except FileNotFoundError:
            return []

    def client_launches(self):
        """The URLs the demo client was opened with so far."""
        try:
            with open(os.path.join(self.client_folder(), "qmclient-launches.txt"),
                      encoding="utf-8") as launches:
                return launches.read().splitlines()
        except FileNotFoundError:
            return []

    def temp_entries(self):
        """The names in the temporary folder, but for the demo setup's options and record of runs
        (which the tests put there)."""
        return sorted(set(os.listdir(self.temp)) - {"QuillmereLoginSetup.options",
                                                     "QuillmereLoginSetup.runs"})

    def forget_client(self):
        """Removes what a demo setup installed and what a run left in the temporary folder."""
        # The URL scheme is registered in both views (tools/demo_setup).
        self.reg_delete_keys([key.split("\\", 1) + [view]
                              for key in CLIENT_KEYS for view in (32, 64)])
        shutil.rmtree(os.path.join(self.program_files, COMPANY), ignore_errors=True)
        for name in ("QuillmereLoginSetup.exe", "QuillmereLoginSetup.options",
                     "QuillmereLoginSetup.runs", "clientversioninfo.json"):
            try:
                os.remove(os.path.join(self.temp, name))
            except FileNotFoundError:
                pass

    # The network settings of the user.

    def use_proxy_settings(self, proxy, bypass=""):
        """Makes `proxy` the user's proxy in the system's settings, as the settings page of
        Windows writes it: "host:port" for every scheme, or per scheme "http=host:port;https=
        host:port"; `bypass` is the list of hosts reached directly ("<local>;*.example"; ";"
        between entries). Returns a function that restores settings without a proxy."""
        raise NotImplementedError

    def use_system_downloader_proxy(self, proxy):
        """Gives the system downloader alone ("host:port") a proxy that the user's proxy settings
        do not name, as a proxy found by automatic configuration is on Windows. Returns a function
        that takes it away."""
        raise NotImplementedError

    # The registry, in the view the installer uses (on 64-bit Windows the 32-bit one).

    def reg_query(self, root, key, name, view=32):
        """A string value ("" for a key's default value), or None when the key or value is
        missing. `view` 64 reads the 64-bit view of a 64-bit Windows."""
        raise NotImplementedError

    def reg_add(self, root, key, name, value, view=32):
        raise NotImplementedError

    def reg_delete(self, root, key, view=32):
        raise NotImplementedError

    def reg_delete_keys(self, keys):
        """Deletes each key of `keys`, a list of [root, key, view], missing ones included."""
        for root, key, view in keys:
            self.reg_delete(root, key, view)

    def reg_delete_value(self, root, key, name, view=32):
        raise NotImplementedError

    def installation_id(self):
        """The installation identifier the installer reports: the first non-empty
        "InstallationId" of the client's main key (HKLM, HKCU), then of its legacy key; "" when
        none is stored."""
        for key in ("SOFTWARE\\Quillworks\\QuillmereClient\\MainApp",
                    "SOFTWARE\\Quillworks\\ZellClient\\MainApp"):
            for root in ("HKLM", "HKCU"):
                value = self.reg_query(root, key, "InstallationId")
                if value:
                    return value
        return ""


class NativeMachine(BaseMachine):
    """The native build with its POSIX stand-ins. Every test gets a fresh HOME, XDG folders and
    TMPDIR, so the registry stand-in, the log and the temporary folder are the test's own."""

    def __init__(self, folder):
        super().__init__(folder)
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("TMPDIR", "tmp")):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
            self.env[name] = os.path.join(folder, sub)
        self.local_app_data = self.env["XDG_DATA_HOME"]
        self.temp = self.env["TMPDIR"]
        self.program_files = self.local_app_data
        # The shell's URL handling: the stand-in for xdg-open reads the registry stand-in.
        self.env["PATH"] = (os.path.join(SOURCE_DIR, "tools", "xdg-open") + os.pathsep +
                            self.env.get("PATH", ""))

    def use_temp_folder(self, folder):
        previous = self.temp
        self.temp, self.env["TMPDIR"] = folder, folder

        def restore():
            self.temp, self.env["TMPDIR"] = previous, previous
        return restore

    def request_close(self, process):
        process.send_signal(2)  # SIGINT, the terminal's close request

    def use_proxy_settings(self, proxy, bypass=""):
        # The registry stand-in holds the settings as strings.
        values = {"ProxyEnable": "1", "ProxyServer": proxy, "ProxyOverride": bypass}
        for name, value in values.items():
            self.reg_add("HKCU", INTERNET_SETTINGS, name, value)

        def restore():
            for name in values:
                self.reg_delete_value("HKCU", INTERNET_SETTINGS, name)
        return restore

    def use_system_downloader_proxy(self, proxy):
        # The stand-in for the system downloader, wget, takes its proxy from the environment,
        # which the installer's own transfers ignore.
        for name in ("http_proxy", "https_proxy"):
            self.env[name] = "http://" + proxy

        def restore():
            for name in ("http_proxy", "https_proxy"):
                self.env.pop(name, None)
        return restore

    def sign(self, source, target, signer="codesign"):
        _sign(source, target, signer, ["python3", os.path.join(SOURCE_DIR, "tools", "pki",
                                                                "sign-appended"),
                                       "--openssl", "openssl", "--cert", "{cert}", "--key",
                                       "{key}", "--in", "{source}", "--out", "{target}"])

    def unsign(self, signed, target):
        # The appended signature: the CMS data, its length (8 bytes), the magic.
        with open(signed, "rb") as source:
            data = source.read()
        assert data.endswith(APPENDED_MAGIC)
        (length,) = struct.unpack("<Q", data[-16:-8])
        with open(target, "wb") as out:
            out.write(data[:-16 - length])

    def registry_path(self, root, key, name=None):
        parts = [registry_file_name(part) for part in key.split("\\")]
        if name is not None:
            parts.append("=" + registry_file_name(name))
        return os.path.join(self.env["XDG_CONFIG_HOME"], "quillmere", "registry", ROOTS[root],
                            *parts)

    def reg_query(self, root, key, name, view=32):
        try:
            with open(self.registry_path(root, key, name), "rb") as value:
                return value.read().decode("utf-16-le").split("\0")[0]
        except FileNotFoundError:
            return None

    def reg_add(self, root, key, name, value, view=32):
        os.makedirs(self.registry_path(root, key), exist_ok=True)
        with open(self.registry_path(root, key, name), "wb") as out:
            out.write((value + "\0").encode("utf-16-le"))

    def reg_delete(self, root, key, view=32):
        shutil.rmtree(self.registry_path(root, key), ignore_errors=True)

    def reg_delete_value(self, root, key, name, view=32):
        try:
            os.remove(self.registry_path(root, key, name))
        except FileNotFoundError:
            pass


class WineMachine(BaseMachine):
    """A Windows build under Wine, in the test run's prefix (QM_WINEPREFIX), which the Wine tests
    share one at a time (ctest's resource lock): they clear the state they look at before they
    start. The prefix is a 64-bit one (tests/wine/make-prefix)."""

    windows = True
    line_ending = b"\r\n"
    source_prefix = "src\\"
    exe = ".exe"
    library_suffix = ".dll"
    loader = None          # Wine's loader for this build's programs
    program_files_name = None  # where a setup of this build installs, in drive C:
    objdump = None         # lists the imports of this build's programs
    prefix_options = []    # of tests/wine/make-prefix
    # The program's image: what `file` says of it, its COFF machine and optional header magic.
    image = None

    def __init__(self, folder):
        super().__init__(folder)
        self.env.update(WINEPREFIX=WINEPREFIX, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        user = getpass.getuser()
        self.drive_c = os.path.join(WINEPREFIX, "drive_c")
        self.local_app_data = os.path.join(self.drive_c, "users", user, "AppData", "Local")
        self.temp = os.path.join(self.drive_c, "users", user, "Temp")
        self.program_files = os.path.join(self.drive_c, self.program_files_name)

    def command(self, program, *args):
        return [self.loader, program] + list(args)

    def path(self, path):
        return windows_path(path)

    @classmethod
    def make_prefix(cls, prefix):
        subprocess.run([os.path.join(SOURCE_DIR, "tests", "wine", "make-prefix"), prefix]
                       + cls.prefix_options, check=True)

    def wine(self, *args, check=False):
        """Runs one of Wine's own programs ("reg", "cmd", ...) of this build's bitness; returns
        the completed process with its text output."""
        return subprocess.run([self.loader] + list(args), env=self.env, capture_output=True,
                              text=True, errors="replace", check=check)

    def wait_idle(self):
        """Waits until every Wine process of the prefix has ended."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=90)
        except subprocess.TimeoutExpired:
            # A program that hangs must not hang every later test with it.
            subprocess.run(["wineserver", "-k"], env=self.env, check=False)
            raise

    def use_temp_folder(self, folder):
        # Wine takes the user's temporary folder from the registry, not from the environment.
        previous = self.temp
        for name in ("TEMP", "TMP"):
            self.reg_add("HKCU", "Environment", name, windows_path(folder))
        self.temp = folder

        def restore():
            for name in ("TEMP", "TMP"):
                self.reg_add("HKCU", "Environment", name,
                             "C:\\users\\%s\\Temp" % getpass.getuser())
            self.temp = previous
        return restore

    def request_close(self, process):
        state = self.window_state("Quillmere Installer")
        self.probe("post", "#%d" % state["handle"], "16", "0", "0")  # WM_CLOSE

    def close_error(self, logging, timeout):
        if logging:
            # The log tells when the error is shown without asking the window, whose thread may
            # be slow to answer while the run ends.
            wait_for(self.logged_error, timeout=timeout)
            time.sleep(1)
            self.probe("post", "Quillmere Installer", "16", "0", "0")  # WM_CLOSE
            return

        def error_window():
            state = self.window_state("Quillmere Installer")
            return state if state and state.get("icon") == "error" else None
        state = wait_for(error_window, timeout=timeout)
        if state:
            self.probe("post", "#%d" % state["handle"], "16", "0", "0")  # WM_CLOSE

    def probe(self, *args):
        """The answer of the window probe (tests/helpers/window_probe_win.cpp), a JSON object;
        {"found": False} when the window is not there."""
        # The answer goes through a file, as in output(): when the probe is the Wine process that
        # starts the wineserver (the installer and the probe start together, with none running),
        # the server inherits its standard output and would hold a pipe open until every program
        # of the prefix has ended, the installer waiting for its window to be closed included.
        with tempfile.TemporaryFile() as out:
            subprocess.run(self.command(self.helper("window_probe"), *args), env=self.env,
                           stdout=out, stderr=subprocess.DEVNULL, timeout=120)
            out.seek(0)
            text = out.read().decode("utf-8").strip()
        return json.loads(text.splitlines()[-1]) if text else {}

    def sign(self, source, target, signer="codesign"):
        _sign(source, target, signer, ["osslsigncode", "sign", "-h", "sha256", "-certs", "{cert}",
                                       "-key", "{key}", "-n", "Quillmere Login Setup", "-in",
                                       "{source}", "-out", "{target}"])

    def unsign(self, signed, target):
        subprocess.run(["osslsigncode", "remove-signature", "-in", signed, "-out", target],
                       check=True, capture_output=True)

    def forget_client(self):
        super().forget_client()
        # A setup of the other bitness installs into the other folder.
        for name in ("Program Files", "Program Files (x86)"):
            shutil.rmtree(os.path.join(self.drive_c, name, COMPANY), ignore_errors=True)

    def reg_query(self, root, key, name, view=32):
        value = ["/ve"] if name == "" else ["/v", name]
        out = self.wine("reg", "query", root + "\\" + key, *value, "/reg:%d" % view)
        for line in out.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if name == "" and len(parts) >= 2 and parts[1].startswith("REG_") \
                    and parts[0].startswith("("):
                return parts[2] if len(parts) == 3 else ""
            if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def reg_add(self, root, key, name, value, view=32):
        target = ["/ve"] if name == "" else ["/v", name]
        self.wine("reg", "add", root + "\\" + key, *target, "/d", value, "/f", "/reg:%d" % view,
                  check=True)

    def reg_delete(self, root, key, view=32):
        self.wine("reg", "delete", root + "\\" + key, "/f", "/reg:%d" % view)

    def reg_delete_keys(self, keys):
        # One program start for all: each start of a Wine program with none of the prefix's
        # running also starts the prefix's services, some forty seconds under emulation, and
        # cmd keeps them up for the reg commands it starts. Keys carry no spaces or "&".
        commands = []
        for root, key, view in keys:
            commands += ["&", "reg", "delete", root + "\\" + key, "/f", "/reg:%d" % view]
        self.wine("cmd", "/c", *commands[1:])

    def reg_delete_value(self, root, key, name, view=32):
        self.wine("reg", "delete", root + "\\" + key, "/v", name, "/f", "/reg:%d" % view)

    def prefer_planted_library(self, name):
        # Wine prefers its builtin DLLs; native first, a planted DLL of that name is found.
        self.env["WINEDLLOVERRIDES"] += ";%s=n,b" % name

    # The per-user proxy values of the settings page (HKCU\Software is one key in both views).
    PROXY_VALUES = ("ProxyEnable", "ProxyServer", "ProxyOverride")

    def use_proxy_settings(self, proxy, bypass=""):
        # WinHTTP's reading of the user's settings (WinHttpGetIEProxyConfigForCurrentUser) takes
        # them from the connection settings record; the settings page writes the same beside it
        # as values, which Wine's WinINet reads.
        self.wine("reg", "add", "HKCU\\" + INTERNET_SETTINGS + "\\Connections", "/v",
                  "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
                  connection_settings(proxy, bypass).hex(), "/f", check=True)
        self.set_wininet_proxy(proxy, bypass)

        def restore():
            self.reg_delete_value("HKCU", INTERNET_SETTINGS + "\\Connections",
                                  "DefaultConnectionSettings")
            for name in self.PROXY_VALUES:
                self.reg_delete_value("HKCU", INTERNET_SETTINGS, name)
        return restore

    def use_system_downloader_proxy(self, proxy):
        # Wine's WinINet (under urlmon's downloader) reads the proxy from the values alone, its
        # WinHTTP from the connection settings record alone: values without a record are a proxy
        # of the system downloader only.
        self.set_wininet_proxy(proxy, "")

        def restore():
            for name in self.PROXY_VALUES:
                self.reg_delete_value("HKCU", INTERNET_SETTINGS, name)
        return restore

    def set_wininet_proxy(self, proxy, bypass):
        self.wine("reg", "add", "HKCU\\" + INTERNET_SETTINGS, "/v", "ProxyEnable", "/t",
                  "REG_DWORD", "/d", "1", "/f", check=True)
        self.reg_add("HKCU", INTERNET_SETTINGS, "ProxyServer", proxy)
        self.reg_add("HKCU", INTERNET_SETTINGS, "ProxyOverride", bypass)


class Wine32Machine(WineMachine):
    """The shipped 32-bit program under Wine's 32-bit loader, as on 64-bit Windows: the registry's
    32-bit view is the redirected one, a 32-bit setup installs under "Program Files (x86)"."""

    reads_tag = True
    loader = "/usr/lib/wine/wine"
    program_files_name = "Program Files (x86)"
    objdump = "i686-w64-mingw32-objdump"
    image = ("PE32 executable (GUI) Intel 80386", 0x014C, 0x10B)


class Wine64Machine(WineMachine):
    """The 64-bit test build under Wine's 64-bit loader (for machines that run no 32-bit code).
    The same code as the shipped program but for one thing: a 64-bit image carries no download
    tag (the tag reader stops at machine 0x8664, and qmtag refuses such images)."""

    loader = "/usr/lib/wine/wine64"
    prefix_options = ["--wine64"]
    program_view = 64
    program_files_name = "Program Files"
    objdump = "x86_64-w64-mingw32-objdump"
    image = ("PE32+ executable (GUI) x86-64", 0x8664, 0x20B)


# The machine class of this test run's build.
Machine = {"native": NativeMachine, "windows": Wine32Machine,
           "windows64": Wine64Machine}[PLATFORM]
# Whether the build is a Windows one (tests that check a Windows matter: the task dialog, kernel
# objects, Windows' own downloader).
ON_WINE = Machine.windows
EXE = Machine.exe
# Why a test whose subject is the download tag cannot run with this build.
NO_TAG_REASON = ("a 64-bit image carries no download tag: the tag reader stops at machine "
                 "0x8664 and qmtag refuses 64-bit images" if PLATFORM == "windows64"
                 else "the native program is no PE file and carries no download tag")


def needs_tag(test):
    """Marks a test (function or class) whose subject is the download tag: it is skipped where the
    build reads no tag, and it runs in the script's --tag-tests run only (see main)."""
    test = unittest.skipUnless(Machine.reads_tag, NO_TAG_REASON)(test)
    test.needs_tag = True
    return test


def _sign(source, target, signer, command):
    """Runs a signing `command` (with {cert}, {key}, {source}, {target} placeholders) for the
    development PKI's `signer`, writing `target` only once the signature is complete."""
    pki = os.path.join(BUILD_DIR, "pki")
    signing = target + ".signing"  # osslsigncode writes no existing file
    values = {"cert": os.path.join(pki, signer + ".crt.pem"),
              "key": os.path.join(pki, signer + ".private.pem"), "source": source,
              "target": signing}
    subprocess.run([part.format(**values) for part in command], check=True, capture_output=True)
    os.replace(signing, target)


def registry_file_name(name):
    """The registry stand-in's file name of a key or value name."""
    out = []
    for byte in name.lower().encode("utf-8"):
        char = chr(byte)
        out.append(char if char.isascii() and (char.isalnum() or char in "._-") else "%%%02X" % byte)
    return "".join(out)


def screenshot(name):
    """Saves the X display as QM_ARTIFACTS/name.png; returns the path, or None without a display."""
    if not os.environ.get("DISPLAY"):
        return None
    os.makedirs(ARTIFACTS, exist_ok=True)
    path = os.path.join(ARTIFACTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=False, capture_output=True)
    return path


def click(x, y):
    """A real mouse click at the screen point (x, y)."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=False)


def press_keys(window, keys):
    """Gives the X window `window` the keyboard focus and types `keys` ("alt+F4") as the X server
    delivers real keystrokes."""
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=False)
    subprocess.run(["xdotool", "key", "--clearmodifiers", keys], check=False)


class ProgressDriver:
    """The progress window driven through tests/helpers/progress_driver.cpp: one command, one
    answer line. `stdin` and `stderr` go to the driver (a terminal, for instance); commands then
    travel through a FIFO."""

    def __init__(self, machine, stdin=None, stderr=None):
        self.fifo = None
        args = []
        if stdin is not None:
            self.fifo = os.path.join(machine.folder, "driver-commands")
            os.mkfifo(self.fifo)
            args = ["--commands", self.fifo]
        self.process = machine.start(machine.helper("progress_driver"), *args,
                                     stdin=stdin if stdin is not None else subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=stderr)
        self.commands = open(self.fifo, "wb") if self.fifo else self.process.stdin
        self.pending = b""

    def send(self, command):
        self.commands.write(command.encode("utf-8") + b"\n")
        self.commands.flush()

    def answer(self, timeout=60):
        """The next answer line, or None when none comes within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        out = self.process.stdout.fileno()
        while b"\n" not in self.pending:
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([out], [], [], remaining)[0]:
                return None
            chunk = os.read(out, 4096)
            if not chunk:
                return None
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode("utf-8").rstrip("\r")

    def __call__(self, command, timeout=60):
        self.send(command)
        return self.answer(timeout)

    def start(self):
        """Starts the window; returns its handle (0 without a window system)."""
        answer = self("start")
        assert answer and answer.startswith("started "), answer
        return int(answer.split()[1])

    def finish(self):
        """Closes the window, ends the driver and returns its exit code."""
        try:
            self.commands.close()
        except OSError:
            pass
        if self.process.stdin and self.process.stdin is not self.commands:
            self.process.stdin.close()
        try:
            return self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            return self.process.wait()


class WindowWatcher:
    """Watches the installer's window (Wine) from a thread of its own for the length of a
    with-block, keeping every state the window probe saw in `states`."""

    def __init__(self, machine, title="Quillmere Installer", interval=0.2):
        self.machine, self.title, self.interval = machine, title, interval
        self.states = []
        self.stopped = False
        self.thread = None

    def __enter__(self):
        import threading
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopped = True
        self.thread.join(timeout=30)

    def watch(self):
        while not self.stopped:
            state = self.machine.window_state(self.title)
            if state:
                self.states.append(state)
            time.sleep(self.interval)

    def shown(self, texts):
        """Which of `texts` the window showed, in order, each once per showing."""
        shown = []
        for state in self.states:
            current = [text for text in texts if text in state["texts"]]
            if current and (not shown or shown[-1] != current[0]):
                shown.append(current[0])
        return shown

    def while_showing(self, status):
        return [state for state in self.states if status in state["texts"]]


def tag_installer(machine, target, injection="inj-demo-42", appended=False, game="123",
                  locale="deu_deu"):
    """Writes to `target` a copy of the signed installer tagged for a campaign: `game` (123) in
    `locale` (the German one), an analytics client id and the injection id `injection`
    (tools/qmtag). The tag goes into a certificate added to the signature (qmtag's default form),
    or after the signature with `appended`. Returns (exit code, standard error) of the tool. Where
    the build reads no tag (Machine.reads_tag), the copy is the program as built, untagged."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if not machine.reads_tag:
        shutil.copy(INSTALLER, target)  # with its mode: natively the program must stay executable
        return 0, ""
    form = ["--appended"] if appended else []
    code, _, err = machine.output(
        os.environ["QM_QMTAG"], "set", *form, "--game", game, "--locale", locale,
        "--client-id", "GA1.2.1234567890.1700000000", "--injection", injection, INSTALLER, target)
    return code, err


def wait_for(predicate, timeout=30.0, interval=0.1):
    """Polls `predicate` until it returns a true value (returned) or the time is up (None)."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return None


def find_windows(title_regex):
    """X window ids whose title matches, as xdotool finds them."""
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title_regex],
                         capture_output=True, text=True)
    return out.stdout.split()


class InstallerTest(unittest.TestCase):
    """A test with a folder and a Machine of its own, and the development download server on the
    build's download host, serving every channel's version document and the demo setup from the
    test's own content folder (`self.content`, `self.downloads`)."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qm-e2e-")
        self.machine = Machine(self.folder)
        self.machine.forget_log()
        self.machine.forget_client()
        self.content = os.path.join(self.folder, "content")
        content.make_content(self.content, DEMO_SETUP)
        self.downloads = DownloadServer(self.content).__enter__()

    def tearDown(self):
        self.machine.wait_idle()
        self.downloads.__exit__(None, None, None)
        shutil.rmtree(self.folder, ignore_errors=True)

    def run_installer(self, cwd=None, program=INSTALLER, timeout=120, **popen):
        return self.machine.run(program, cwd=cwd, timeout=timeout, **popen)

    def run_failing_installer(self, cwd=None, program=INSTALLER, timeout=120):
        """Runs the installer through a run that fails: under Wine it shows the failure in its
        window and waits for the user, who closes it here once the error icon shows; natively it
        prints the failure and goes on at once. Returns the exit code."""
        process = self.machine.start(program, cwd=cwd, stdin=subprocess.DEVNULL)
        try:
            self.machine.close_error(os.path.exists(os.path.join(cwd or self.folder, "log.conf")),
                                     timeout)
            return process.wait(timeout=timeout)
        except BaseException:
            # A run left behind would hold the single-instance lock for the next test.
            process.kill()
            process.wait()
            raise

    def tagged_installer(self, injection="inj-demo-42", game="123", locale="deu_deu",
                         appended=False):
        """A tagged copy of the installer in the test's folder (see tag_installer; untagged where
        the build reads no tag)."""
        program = os.path.join(self.folder, "tagged", os.path.basename(INSTALLER))
        code, err = tag_installer(self.machine, program, injection, appended, game, locale)
        self.assertEqual(code, 0, err)
        return program

    def with_log_marker(self, folder=None):
        """Puts "log.conf" into `folder` (the test's folder by default) and returns the folder."""
        folder = folder or self.folder
        open(os.path.join(folder, "log.conf"), "w").close()
        return folder


def is_tag_test(test):
    """Whether `test` (a TestCase instance) or its class is marked by needs_tag."""
    method = getattr(test, getattr(test, "_testMethodName", ""), None)
    return getattr(type(test), "needs_tag", False) or getattr(method, "needs_tag", False)


def only(suite, tag_tests):
    """The tests of `suite` that are (tag_tests) or are not marked by needs_tag."""
    kept = unittest.TestSuite()
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            kept.addTest(only(test, tag_tests))
        elif is_tag_test(test) == tag_tests:
            kept.addTest(test)
    return kept


class TagSplitLoader(unittest.TestLoader):
    """Loads either the tests whose subject is the download tag or all the others."""

    def __init__(self, tag_tests):
        super().__init__()
        self.tag_tests = tag_tests

    def loadTestsFromModule(self, module, *args, **kwargs):
        return only(super().loadTestsFromModule(module, *args, **kwargs), self.tag_tests)

    def loadTestsFromNames(self, names, module=None):
        return only(super().loadTestsFromNames(names, module), self.tag_tests)


def main():
    """Runs the script's tests. A plain run leaves out the tests marked by needs_tag; with
    --tag-tests only those run, and when every one of them was skipped (the build reads no tag)
    the exit code is 77, which ctest reports as a skipped test (SKIP_RETURN_CODE)."""
    tag_tests = "--tag-tests" in sys.argv[1:]
    argv = [arg for arg in sys.argv if arg != "--tag-tests"]
    result = unittest.main(argv=argv, verbosity=2, exit=False,
                           testLoader=TagSplitLoader(tag_tests)).result
    if not result.wasSuccessful():
        sys.exit(1)
    if tag_tests and result.testsRun == len(result.skipped):
        print("every test was skipped: " + NO_TAG_REASON if not Machine.reads_tag else
              "no test was run")
        sys.exit(77 if result.testsRun else 1)
    sys.exit(0)
