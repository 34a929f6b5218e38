#!/usr/bin/env python3
"""The development forwarding proxy: an HTTP proxy on a loopback port, as an office network's
proxy is to its machines. It forwards plain HTTP requests (absolute URLs) and tunnels anything
else through CONNECT, and it resolves some host names that nobody else does: by default every
name under ".invalid" stands for the loopback address, so a test can name a host that only the
proxy reaches. Every request it takes is appended as one JSON line to the log file
({"method", "target", "host", "port", "forwarded", "time"}: CONNECT or the HTTP method, the
request's target as sent, where it went, whether the proxy reached it, seconds since 1970).

    forward_proxy.py --port N --log FILE [--map SUFFIX=ADDRESS ...] [--sign-in SCHEME ...]

With --sign-in it forwards nothing: it answers every request 407, offering the given sign-in
schemes, with an "access denied" page, as an office's proxy answers a machine that has not signed
in. Each forwarded HTTP request gets a connection of its own: the proxy asks the server to close it
after its answer and tells the client the same ("Connection: close").
"""

import json
import select
import socket
import socketserver
import sys
import threading
import time
from urllib.parse import urlsplit

import serving  # tools/backend/serving.py, beside this script

HEAD_LIMIT = 64 * 1024  # bytes of a request's or an answer's head, at most
HOP_HEADERS = {"connection", "proxy-connection", "keep-alive", "proxy-authorization", "te",
               "trailer", "upgrade"}


def read_head(stream):
    """The head of a request or answer (its lines up to the empty one, without line ends) read
    from the file `stream`; None when the connection ends first or the head is too long."""
    lines, size = [], 0
    while True:
        line = stream.readline(HEAD_LIMIT)
        size += len(line)
        if not line or size > HEAD_LIMIT:
            return None
        line = line.rstrip(b"\r\n")
        if not line:
            return lines
        lines.append(line.decode("latin-1"))


def split_host_port(text, default_port):
    """("host", port) of "host", "host:port" or "[v6]:port"; None when it is malformed."""
    host, port = text, default_port
    if text.startswith("["):
        end = text.find("]")
        if end < 0:
            return None
        host, rest = text[1:end], text[end + 1:]
        if rest:
            if not rest.startswith(":"):
                return None
            port = rest[1:]
    elif text.count(":") == 1:
        host, port = text.split(":")
    try:
        port = int(port)
    except ValueError:
        return None
    return (host, port) if host and 0 < port < 65536 else None


class Handler(socketserver.StreamRequestHandler):
    # Unbuffered: nothing the client sends after a head may sit in a buffer that a tunnel would
    # not pass on.
    rbufsize = 0

    def handle(self):
        head = read_head(self.rfile)
        if not head:
            return
        parts = head[0].split()
        if len(parts) != 3:
            return self.refuse(400, "Bad Request")
        method, target, version = parts
        if self.server.sign_in:
            return self.ask_to_sign_in(method, target)
        if method == "CONNECT":
            return self.tunnel(target)
        self.forward(method, target, version, head[1:])

    def ask_to_sign_in(self, method, target):
        """Answers 407 with a Proxy-Authenticate header per scheme of --sign-in and an "access
        denied" page, as an office's proxy does for a client without credentials; the request is
        recorded as not forwarded."""
        address = split_host_port(target, 443) if method == "CONNECT" else \
            split_host_port(urlsplit(target).netloc, 80)
        host, port = address or (target, 0)
        self.server.record(method, target, host, port, False)
        page = b"<html><body>Access denied: sign in to the proxy first.</body></html>"
        head = ["HTTP/1.1 407 Proxy Authentication Required"]
        head += ["Proxy-Authenticate: " + scheme for scheme in self.server.sign_in]
        head += ["Content-Type: text/html", "Content-Length: %d" % len(page),
                 "Connection: close", "", ""]
        self.wfile.write("\r\n".join(head).encode("latin-1") + page)

    def refuse(self, status, reason):
        self.wfile.write(b"HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"
                         % (status, reason.encode()))

    def connect(self, method, target, address):
        """A connection to `address` (host, port) through the proxy's own resolution, logged
        with the request; None (after a 502 answer) when it cannot be reached."""
        host, port = address
        upstream = None
        try:
            upstream = socket.create_connection((self.server.resolve(host), port), timeout=10)
            upstream.settimeout(None)
        except OSError:
            upstream = None
        self.server.record(method, target, host, port, upstream is not None)
        if upstream is None:
            self.refuse(502, "Bad Gateway")
        return upstream

    def tunnel(self, target):
        address = split_host_port(target, 443)
        if address is None:
            return self.refuse(400, "Bad Request")
        upstream = self.connect("CONNECT", target, address)
        if upstream is None:
            return
        with upstream:
            self.wfile.write(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.wfile.flush()
            relay(self.connection, upstream)

    def forward(self, method, target, version, headers):
        url = urlsplit(target)
        if url.scheme != "http" or not url.netloc:
            return self.refuse(400, "Bad Request")
        address = split_host_port(url.netloc.rsplit("@", 1)[-1], 80)
        if address is None:
            return self.refuse(400, "Bad Request")
        length = 0
        kept = []
        for line in headers:
            name, _, value = line.partition(":")
            if name.strip().lower() in HOP_HEADERS:
                continue
            if name.strip().lower() == "content-length":
                try:
                    length = int(value.strip())
                except ValueError:
                    return self.refuse(400, "Bad Request")
            kept.append(line)
        body = read_exactly(self.rfile, length)
        if body is None:
            return
        upstream = self.connect(method, target, address)
        if upstream is None:
            return
        path = (url.path or "/") + ("?" + url.query if url.query else "")
        request = ["%s %s %s" % (method, path, version)] + kept + ["Connection: close", "", ""]
        with upstream:
            upstream.sendall("\r\n".join(request).encode("latin-1") + body)
            answer = upstream.makefile("rb")
            head = read_head(answer)
            if not head:
                return self.refuse(502, "Bad Gateway")
            head = [line for line in head
                    if line.partition(":")[0].strip().lower() not in HOP_HEADERS]
            self.wfile.write("\r\n".join(head + ["Connection: close", "", ""]).encode("latin-1"))
            while True:
                block = answer.read1(65536)
                if not block:
                    break
                self.wfile.write(block)


def read_exactly(stream, length):
    """`length` bytes from the unbuffered `stream`; None when it ends first."""
    data = b""
    while len(data) < length:
        block = stream.read(length - len(data))
        if not block:
            return None
        data += block
    return data


def relay(first, second):
    """Copies bytes both ways between two sockets until either side ends."""
    sockets = [first, second]
    while True:
        readable, _, failed = select.select(sockets, [], sockets, 3600)
        if failed or not readable:
            return
        for source in readable:
            try:
                data = source.recv(65536)
            except OSError:
                return
            if not data:
                return
            (second if source is first else first).sendall(data)


class ForwardProxy(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, args):
        super().__init__((args.bind, args.port), Handler)
        self.log_path = args.log
        self.sign_in = args.sign_in
        self.lock = threading.Lock()
        self.mapping = [(suffix.lower(), address) for suffix, address in
                        (entry.split("=", 1) for entry in args.map)]

    def resolve(self, host):
        """The address the proxy connects to for `host`: the mapped one for a name under a mapped
        suffix, otherwise the name itself (resolved as usual)."""
        name = host.lower().rstrip(".")
        for suffix, address in self.mapping:
            if name == suffix.lstrip(".") or name.endswith(suffix):
                return address
        return host

    def record(self, method, target, host, port, forwarded):
        line = json.dumps({"method": method, "target": target, "host": host, "port": port,
                           "forwarded": forwarded, "time": time.time()})
        with self.lock, open(self.log_path, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    def handle_error(self, request, client_address):
        pass  # clients that give up halfway are no news here


def add_options(parser):
    parser.add_argument("--log", required=True, help="file each request is appended to")
    parser.add_argument("--sign-in", action="append", default=[],
                        help="SCHEME: answer every request 407, offering this sign-in scheme "
                             "(repeatable: \"Negotiate\", \"Basic realm=office\")")
    parser.add_argument("--map", action="append", default=None,
                        help="SUFFIX=ADDRESS: host names ending in SUFFIX go to ADDRESS "
                             "(default: .invalid=127.0.0.1)")


def check_options(parser, args):
    if args.map is None:
        args.map = [".invalid=127.0.0.1"]
    if any("=" not in entry for entry in args.map):
        parser.error("--map takes SUFFIX=ADDRESS")


def main():
    serving.serve(__doc__.split("\n")[0], add_options, ForwardProxy, check_options)


if __name__ == "__main__":
    sys.exit(main())
