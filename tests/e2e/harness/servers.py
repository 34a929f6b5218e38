"""The development back end's servers (tools/backend), each a process of its own on the port the
build names, for the length of a with-block: the download server, the events server and the
forwarding proxy; and reading what they recorded."""

import contextlib
import fcntl
import json
import os
import shutil
import subprocess
import tempfile

from .facts import BUILD_DIR, HOSTS, SOURCE_DIR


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
    host, serving `root`, for the length of a with-block; with `port` on that port of the loopback
    address instead (a mirror: another address of the same files)."""

    def __init__(self, root, port=None):
        self.root = root
        self.port = port or host_port(HOSTS["DOWNLOAD_HOST"] or "127.0.0.1:0")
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
        """The recorded events of the runs that sent them ({"body", "subject", "time"}) in arrival
        order; with `installation_id`, only those of that installation (other test runs on this
        machine may post to the same host). Late events, which a run sent for an earlier one, are
        left out (late_events)."""
        return [event for event in read_events(self.path, installation_id) if "age" not in event]

    def late_events(self, installation_id=None):
        """The recorded late events, each with its "age" (its X-Event-Age header)."""
        return [event for event in read_events(self.path, installation_id) if "age" in event]

    def all_events(self, installation_id=None):
        """Every recorded event, late or not, in arrival order."""
        return read_events(self.path, installation_id)


class ForwardProxy:
    """The development forwarding proxy (tools/backend/forward_proxy.py) on a free loopback port,
    for the length of a with-block: an office's proxy, the only one that resolves the host names
    under ".invalid" (to the loopback address). `address` is its "127.0.0.1:PORT". `options` are
    the proxy's own ("--sign-in", "Basic": it asks every request to sign in)."""

    def __init__(self, *options):
        self.options = options
        self.folder = tempfile.mkdtemp(prefix="qm-proxy-")
        self.path = os.path.join(self.folder, "proxy.jsonl")
        self.process = None
        self.address = None

    def __enter__(self):
        try:
            self.process, port = start_backend("forward_proxy.py", "--port", "0",
                                               "--log", self.path, *self.options,
                                               what="the forwarding proxy")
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
