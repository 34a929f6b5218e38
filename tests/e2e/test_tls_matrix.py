"""Telemetry's TLS against a real TLS server: Debian's nginx in front of the development events
recorder (tls_front), pinned to one cell of the matrix at a time: TLS 1.2 and 1.3, X25519 and P-256
key exchange, the RSA and the ECDSA server certificate, AES-GCM with 128 and 256-bit keys. In
every cell the run completes the mutual-TLS handshake and delivers all its events, and nginx
reports exactly the pinned parameters."""

import harness
from test_events import RUN_EVENTS, EventsTest
from tls_front import NginxEventsServer

CERTIFICATES = {"RSA": "events-server", "ECDSA": "events-server-ecdsa"}
# protocol, key exchange group, server certificate, cipher (TLS 1.2) or suite (TLS 1.3).
CELLS = [
    ("TLSv1.3", "X25519", "RSA", "TLS_AES_128_GCM_SHA256"),
    ("TLSv1.3", "X25519", "ECDSA", "TLS_AES_256_GCM_SHA384"),
    ("TLSv1.3", "prime256v1", "RSA", "TLS_AES_256_GCM_SHA384"),
    ("TLSv1.3", "prime256v1", "ECDSA", "TLS_AES_128_GCM_SHA256"),
    ("TLSv1.2", "X25519", "RSA", "ECDHE-RSA-AES128-GCM-SHA256"),
    ("TLSv1.2", "X25519", "ECDSA", "ECDHE-ECDSA-AES256-GCM-SHA384"),
    ("TLSv1.2", "prime256v1", "RSA", "ECDHE-RSA-AES256-GCM-SHA384"),
    ("TLSv1.2", "prime256v1", "ECDSA", "ECDHE-ECDSA-AES128-GCM-SHA256"),
]


class TlsMatrix(EventsTest):
    def test_every_cell_delivers_the_runs_events_over_mutual_tls(self):
        program = self.program()
        for protocol, group, certificate, cipher in CELLS:
            with self.subTest(protocol=protocol, group=group, certificate=certificate,
                              cipher=cipher):
                with NginxEventsServer(protocol, group, cipher,
                                       CERTIFICATES[certificate]) as server:
                    log = self.run_logged(program)
                    events = self.own_events(server)
                self.assertEqual(sorted(e["body"]["type"] for e in events), RUN_EVENTS)
                for event in events:
                    self.assertEqual(event["subject"]["commonName"], "Quillmere Installer")
                    self.assertEqual(event["tls"], {"protocol": protocol, "cipher": cipher,
                                                    "group": group})
                self.assertEqual(len(self.sent_lines(log)), len(RUN_EVENTS))


if __name__ == "__main__":
    harness.main()
