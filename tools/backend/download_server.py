#!/usr/bin/env python3
"""The development download server: the update channels' version documents and the client setup,
served from a content folder over plain HTTP with the content delivery network's cache headers,
and fault modes per path so that tests can try every way a download can go wrong.

Control (for tests), on the same port:
  POST /__faults   {"/zell/final-ms3/clientversioninfo.json": {"mode": "404", "times": 1}, ...}
                   sets the faults (replacing earlier ones; a path may have a list of them, taken
                   in order as each one's times run out); "times" counts the requests that
                   get the fault (absent or -1: every request); "seconds" is the pause of
                   "delay", "rate" the bytes per second of "slow" (and of "nolength", which
                   otherwise sends at once).
  GET  /__requests the requests served so far: [{"path", "pragma", "agent", "fault"}, ...]
  POST /__reset    forgets faults and requests.

Fault modes: 404, 302, 500 (that status, small body; a 302 points at the same path with
"?moved=1", which is served without faults); drop (the connection closes halfway through
the body); nolength (no Content-Length, the end of the body is the end of the connection); short
(a Content-Length larger than the body); trickle (the body at 10 bytes per second); notjson (a
body that is no JSON); nofull (a version document without "full"); hang (headers, then nothing).

Files are served with a strong ETag (from the file's length and modification time) and honour
"Range: bytes=N-" (or N-M), with "If-Range" compared to the ETag: a 206 with its Content-Range,
a 416 for a start at or past the end, the whole file when If-Range names another ETag. Modes for
continued downloads, with "after" a number of body bytes: cut (the connection closes after that
many bytes of the answer), stall (that many bytes, then nothing while the client waits; with
"seconds", the rest of the answer after that pause), newetag
(the file is served under another ETag), norange (Range is ignored: always the whole file), 416
(a request for a range gets 416), badrange (a request for a range gets a 206 that starts 4096
bytes before the asked start), pad (the file followed by "bytes" more, 1 MiB by default, all of them
announced in its Content-Length). And empty: a 200 with no body (a content delivery network that
lost the file), and endless: a 200 without a length whose body of zeros never
ends (until the client goes away). Each request's record also says its "range" header, the "status"
answered, the fault's "after" (None without one), the body bytes "sent" so far (in every mode),
when the request arrived ("time") and when the last of its bytes was sent ("last"; None before the
first), in seconds since 1970.
"""

import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import serving  # tools/backend/serving.py, beside this script

MODES = {"404", "302", "500", "drop", "nolength", "short", "trickle", "notjson", "nofull", "hang",
         "delay", "slow", "cut", "stall", "newetag", "norange", "416", "badrange", "pad",
         "endless", "empty"}
# The modes of continued downloads, which the file sender carries out.
FILE_MODES = {None, "cut", "stall", "newetag", "norange", "416", "badrange", "pad"}
CHUNK = 256 * 1024
X_CACHE = "TCP_MISS from a184-50-92-7.deploy.akamaitechnologies.example (AkamaiGHost/10.2.4-5) (-)"
X_CACHE_REMOTE = "TCP_HIT from a23-1-2-3.deploy.akamaitechnologies.example (AkamaiGHost/10.2.4-5) (-)"


class State:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.lock = threading.Lock()
        self.faults = {}
        self.requests = []

    def take_fault(self, path):
        """The fault (its mode and settings) for this request of `path`, or None; counts the
        request. A path's faults may be a list: the first whose times are not used up applies."""
        with self.lock:
            faults = self.faults.get(path) or []
            for fault in faults if isinstance(faults, list) else [faults]:
                if fault.get("times", -1) == 0:
                    continue
                if fault.get("times", -1) > 0:
                    fault["times"] -= 1
                return dict(fault)
            return None

    def record(self, path, headers, fault):
        """Notes the request; returns its record, which the sender keeps up to date."""
        entry = {"path": path, "pragma": headers.get("Pragma", ""),
                 "agent": headers.get("User-Agent", ""), "fault": fault["mode"] if fault else None,
                 "after": fault.get("after") if fault else None,
                 "range": headers.get("Range", ""), "status": None, "sent": 0,
                 "time": time.time(), "last": None}
        with self.lock:
            self.requests.append(entry)
        return entry

    def count(self, entry, status=None, sent=0):
        with self.lock:
            if status is not None:
                entry["status"] = status
            if sent:
                entry["sent"] += sent
                entry["last"] = time.time()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillmereDevCDN/1.0"

    def log_message(self, *args):
        pass

    # Control.

    def do_POST(self):
        state = self.server.state
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if self.path == "/__faults":
            faults = json.loads(body or b"{}")
            listed = [f for v in faults.values() for f in (v if isinstance(v, list) else [v])]
            if any(f.get("mode") not in MODES for f in listed):
                return self.reply(400, b"unknown fault mode\n")
            with state.lock:
                state.faults = faults
            return self.reply(200, b"ok\n")
        if self.path == "/__reset":
            with state.lock:
                state.faults, state.requests = {}, []
            return self.reply(200, b"ok\n")
        self.reply(404, b"not found\n")

    def reply(self, status, body, content_type="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    # Downloads.

    def do_GET(self):
        state = self.server.state
        path, _, query = self.path.partition("?")
        if path == "/__requests":
            with state.lock:
                body = json.dumps(state.requests).encode()
            return self.reply(200, body, "application/json")
        # The target of a 302 fault is served plainly: the file moved once, it did not vanish.
        settings = None if query == "moved=1" else state.take_fault(path)
        self.entry = state.record(path, self.headers, settings)
        fault = settings["mode"] if settings else None
        if fault == "delay":
            time.sleep(float(settings.get("seconds", 2)))
            fault = None
        if fault in ("404", "500"):
            self.state_count(int(fault))
            return self.reply(int(fault), b"<html><body>error %s</body></html>\n" % fault.encode(),
                              "text/html")
        if fault == "302":
            self.state_count(302)
            return self.reply(302, b"moved\n", extra=[("Location", path + "?moved=1")])
        if fault == "notjson":
            return self.send_body(b"this is not a version document\n", None)
        if fault == "nofull":
            return self.send_body(b'{"version": "2.10.0"}\n', None)
        if fault == "endless":
            return self.send_endless()
        if fault == "empty":
            return self.send_body(b"", None)
        full = self.content_path(path)
        if full is None:
            self.state_count(404)
            return self.reply(404, b"<html><body>not found</body></html>\n", "text/html")
        if fault in FILE_MODES:
            return self.send_file(full, fault, settings or {})
        with open(full, "rb") as content:
            self.send_body(content.read(), fault, settings)

    def content_path(self, path):
        full = os.path.normpath(os.path.join(self.server.state.root, path.lstrip("/")))
        if not full.startswith(self.server.state.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    # Files, with ranges.

    def asked_range(self, size, etag):
        """(first, last) of the Range the request asks for and may have; None for the whole file
        (no Range, one this server does not read, or an If-Range that names another ETag)."""
        asked = self.headers.get("Range", "")
        if_range = self.headers.get("If-Range")
        if not asked.startswith("bytes=") or (if_range is not None and if_range != etag):
            return None
        first, _, last = asked[6:].partition("-")
        if not first.isdigit() or (last and not last.isdigit()):
            return None
        return int(first), min(int(last), size - 1) if last else size - 1

    def send_file(self, full, fault, settings):
        size = os.path.getsize(full)
        etag = '"%x-%x"' % (os.stat(full).st_mtime_ns, size)
        if fault == "newetag":
            etag = etag[:-1] + '-new"'
        asked = None if fault == "norange" else self.asked_range(size, etag)
        if asked is not None and (fault == "416" or asked[0] >= size):
            self.state_count(416)
            return self.reply(416, b"", extra=[("Content-Range", "bytes */%d" % size),
                                               ("ETag", etag)])
        first, last = asked if asked else (0, size - 1)
        if asked is not None and fault == "badrange":
            first = max(0, first - 4096)
        self.send_response(206 if asked else 200)
        self.state_count(206 if asked else 200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("ETag", etag)
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("x-cache", X_CACHE)
        self.send_header("X-Cache-Remote", X_CACHE_REMOTE)
        if asked:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, last, size))
        extra = int(settings.get("bytes", 1 << 20)) if fault == "pad" else 0
        self.send_header("Content-Length", str(last + 1 - first + extra))
        self.end_headers()
        limit = int(settings.get("after", -1)) if fault in ("cut", "stall") else -1
        self.stream(full, first, last + 1 - first, limit)
        self.send_zeros(extra)
        if fault == "stall" and "seconds" in settings:
            # A stall the connection survives: the rest of the answer after the pause.
            time.sleep(float(settings["seconds"]))
            self.stream(full, first + limit, last + 1 - first - limit, -1)
            return
        if fault == "stall":
            time.sleep(3600)
        if fault in ("cut", "stall"):
            self.close_connection = True

    def state_count(self, status=None, sent=0):
        self.server.state.count(self.entry, status, sent)

    def stream(self, full, first, length, limit):
        """Sends `length` bytes of the file from `first` on, only `limit` of them when it is 0 or
        more, counting what was sent."""
        if limit >= 0:
            length = min(length, limit)
        with open(full, "rb") as content:
            content.seek(first)
            while length > 0:
                chunk = content.read(min(CHUNK, length))
                if not chunk:
                    break
                self.wfile.write(chunk)
                self.state_count(sent=len(chunk))
                length -= len(chunk)
        self.wfile.flush()

    def send_zeros(self, count):
        """Sends `count` zero bytes, counting them; stops quietly when the client goes away."""
        block = bytes(CHUNK)
        try:
            while count > 0:
                self.wfile.write(block[:min(CHUNK, count)])
                self.state_count(sent=min(CHUNK, count))
                count -= min(CHUNK, count)
            self.wfile.flush()
        except OSError:
            self.close_connection = True

    def send_endless(self):
        """A 200 without a length whose zeros go on until the client goes away (or 4 GiB)."""
        self.send_response(200)
        self.state_count(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Connection", "close")
        self.end_headers()
        self.send_zeros(4 << 30)
        self.close_connection = True

    def send_body(self, data, fault, settings=None):
        self.send_response(200)
        self.state_count(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("x-cache", X_CACHE)
        self.send_header("X-Cache-Remote", X_CACHE_REMOTE)
        if fault == "nolength":
            self.send_header("Connection", "close")
        elif fault == "short":
            self.send_header("Content-Length", str(len(data) + 100))
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if fault == "drop":
            self.wfile.write(data[: len(data) // 2])
            self.state_count(sent=len(data) // 2)
            self.wfile.flush()
            self.close_connection = True
            return
        if fault == "trickle":
            for i in range(len(data)):
                self.wfile.write(data[i:i + 1])
                self.state_count(sent=1)
                self.wfile.flush()
                time.sleep(0.1)
            return
        if fault == "slow" or (fault == "nolength" and "rate" in settings):
            rate = max(1, int(settings.get("rate", 65536)))
            chunk = max(1, rate // 10)
            for start in range(0, len(data), chunk):
                self.wfile.write(data[start:start + chunk])
                self.state_count(sent=len(data[start:start + chunk]))
                self.wfile.flush()
                time.sleep(0.1)
            if fault == "nolength":
                self.close_connection = True
            return
        if fault == "hang":
            self.wfile.flush()
            time.sleep(3600)
            return
        self.wfile.write(data)
        self.state_count(sent=len(data))
        if fault in ("nolength", "short"):
            self.close_connection = True


class DownloadServer(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that give up halfway (the tests make them) are no news here


def add_options(parser):
    parser.add_argument("--root", required=True, help="folder whose files are served")


def make_server(args):
    server = DownloadServer((args.bind, args.port), Handler)
    server.state = State(args.root)
    return server


def main():
    serving.serve(__doc__.split("\n")[0], add_options, make_server)


if __name__ == "__main__":
    sys.exit(main())
