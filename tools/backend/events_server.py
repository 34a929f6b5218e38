#!/usr/bin/env python3
"""The development events server: HTTPS on a loopback port with the development server
certificate, requiring a client certificate signed by the given CA. Every `POST /` with a JSON
body is appended as one JSON line to the events file ({"body", "subject", "time"}: the event, the
client certificate's subject, the arrival time in seconds since 1970, and for a late event, one
that an earlier run left, "age": its X-Event-Age header as a number) and answered with 200.

With --behind-proxy it speaks plain HTTP instead, for a TLS front end (Debian's nginx in the TLS
tests) that has verified the client's certificate and passes what it negotiated in headers:
X-Client-Subject (the certificate's subject in RFC 2253 form), X-Tls-Protocol, X-Tls-Cipher and
X-Tls-Group; each record then also holds "tls": {"protocol", "cipher", "group"}.

Modes for tests: --status N answers N instead of 200 (the event is still recorded);
--late-status N answers N to late events alone; --delay S
answers after S seconds; --hold-first holds the first request without ever answering (later ones
are served); --never-answer holds every request; --close-at-once closes each connection as soon
as the request has arrived. The refused handshakes come from the certificates it is given: a
--cert of another CA than the client trusts, or a --ca that issued no client's certificate.
"""

import json
import re
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import serving  # tools/backend/serving.py, beside this script


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuillmereDevEvents/1.0"

    def log_message(self, *args):
        pass

    def do_POST(self):
        server = self.server
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        with server.lock:
            server.count += 1
            number = server.count
        if server.args.close_at_once:
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if server.args.never_answer or (server.args.hold_first and number == 1):
            server.record(self, body)
            time.sleep(3600)
            return
        server.record(self, body)
        if server.args.delay:
            time.sleep(server.args.delay)
        answer = b'{"status":"ok"}'
        late = self.headers.get("X-Event-Age") is not None
        status = server.args.late_status if late and server.args.late_status else server.args.status
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)


# The attribute names of RFC 2253 subjects, as Python's ssl module names them.
ATTRIBUTES = {"CN": "commonName", "O": "organizationName", "OU": "organizationalUnitName",
              "C": "countryName", "L": "localityName", "ST": "stateOrProvinceName"}


def subject_of_dn(text):
    """The {name: value} of a subject in RFC 2253 form ("CN=x,O=y"; "\\," escapes a comma)."""
    subject = {}
    for part in re.split(r"(?<!\\),", text):
        name, _, value = part.partition("=")
        subject[ATTRIBUTES.get(name.strip(), name.strip())] = re.sub(r"\\(.)", r"\1", value)
    return subject


class EventsServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, args):
        super().__init__((args.bind, args.port), Handler)
        self.args = args
        self.lock = threading.Lock()
        self.count = 0
        if args.behind_proxy:
            return
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        context.load_verify_locations(args.ca)
        context.verify_mode = ssl.CERT_REQUIRED
        self.socket = context.wrap_socket(self.socket, server_side=True)

    def record(self, handler, body):
        try:
            event = json.loads(body)
        except ValueError:
            event = body.decode("utf-8", "replace")
        entry = {"body": event, "time": time.time()}
        age = handler.headers.get("X-Event-Age")
        if age is not None:
            entry["age"] = int(age) if age.isdigit() else age
        if self.args.behind_proxy:
            headers = handler.headers
            entry["subject"] = subject_of_dn(headers.get("X-Client-Subject", ""))
            entry["tls"] = {name: headers.get("X-Tls-" + name.capitalize(), "")
                            for name in ("protocol", "cipher", "group")}
        else:
            entry["subject"] = dict(item[0] for item in
                                    handler.connection.getpeercert().get("subject", ()))
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock, open(self.args.events, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    def handle_error(self, request, client_address):
        pass  # refused handshakes (a client without a certificate) are no news here


def add_options(parser):
    parser.add_argument("--cert", help="server certificate (PEM)")
    parser.add_argument("--key", help="its private key (PEM)")
    parser.add_argument("--ca", help="CA that signs client certificates (PEM)")
    parser.add_argument("--behind-proxy", action="store_true",
                        help="plain HTTP behind a TLS front end that passes the client's subject")
    parser.add_argument("--events", required=True, help="file the events are appended to")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--late-status", type=int, default=0)
    parser.add_argument("--delay", type=float, default=0)
    parser.add_argument("--hold-first", action="store_true")
    parser.add_argument("--never-answer", action="store_true")
    parser.add_argument("--close-at-once", action="store_true")


def check_options(parser, args):
    if not args.behind_proxy and not (args.cert and args.key and args.ca):
        parser.error("--cert, --key and --ca are required unless --behind-proxy is given")


def main():
    serving.serve(__doc__.split("\n")[0], add_options, EventsServer, check_options)


if __name__ == "__main__":
    sys.exit(main())
