"""Mirrors: a version document that lists further addresses of the setup, and the installer taking
the setup from the next when one fails, is slow, or serves a wrong file, never running a refused
one. The mirrors are the development download server on two more ports of the test's own network,
each with its own fault modes and content."""

import os
import shutil

import harness
from harness import DownloadServer, EventsServer, InstallerTest, content, messages

SETUP = "/zell/final-ms3/QuillmereLoginSetup.exe"
MIB = 1 << 20
SETUP_BYTES = 4 * MIB


class MirrorTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.cwd = self.with_log_marker()
        # The demo setup padded to 4 MiB and signed again, named with its size and digest.
        self.served = self.pad_served_setup(SETUP_BYTES)
        self.size = os.path.getsize(self.served)
        self.checks = content.setup_checks(self.served)
        # Two mirrors on the next two ports, each serving a copy of the content.
        self.mirrors = []
        for number in (1, 2):
            root = os.path.join(self.folder, "mirror%d" % number)
            shutil.copytree(self.content, root)
            server = DownloadServer(root, port=self.downloads.port + number).__enter__()
            self.addCleanup(server.__exit__, None, None, None)
            self.mirrors.append(server)
        self.document()

    def document(self, checks=True, first=None):
        """The version document: the first address (the main server, or `first`), the mirrors."""
        addresses = [first or "QuillmereLoginSetup.exe"] + [m.base + SETUP for m in self.mirrors]
        full = {"url": addresses[0], "mirrors": addresses[1:]}
        content.write_document(self.content, "FINAL", {
            "version": "2.10.0", "full": dict(full, **(self.checks if checks else {}))})

    def sent(self, server):
        return sum(r["sent"] for r in server.requests() if r["path"] == SETUP)

    def run_ok(self, program=harness.INSTALLER):
        self.assertEqual(self.run_installer(cwd=self.cwd, program=program, timeout=300), 0)
        log = messages(self.machine.log_lines())
        self.assertEqual(len(self.machine.setup_runs()), 1, log)
        self.assertEqual(self.machine.client_launches(), ["qmclient://start"])
        return log

    def reset(self):
        self.machine.forget_client()
        self.machine.forget_log()
        for server in [self.downloads] + self.mirrors:
            server.control("/__reset", {})

    def test_the_setup_comes_from_the_second_address_when_the_first_fails(self):
        flipped = os.path.join(self.folder, "flipped.exe")
        with open(self.served, "rb") as source:
            data = bytearray(source.read())
        data[len(data) // 2] ^= 0x01
        with open(flipped, "wb") as out:
            out.write(data)
        cases = [
            ("down", {}, "http://127.0.0.1:%d%s" % (self.downloads.port + 3, SETUP),
             "its attempts failed (libcurl error 7)"),
            ("503", {SETUP: {"mode": "500"}}, None, "it answered with an error status"),
            ("an empty file", {SETUP: {"mode": "empty"}}, None,
             "its answer is not of the file's length"),
            ("one byte changed", {}, None, None),
        ]
        for name, faults, first, reason in cases:
            with self.subTest(name):
                self.reset()
                self.document(first=first)
                self.downloads.faults(faults)
                if name == "one byte changed":
                    shutil.copyfile(flipped, os.path.join(self.content, SETUP.lstrip("/")))
                try:
                    log = self.run_ok()
                finally:
                    shutil.copyfile(os.path.join(self.mirrors[0].root, SETUP.lstrip("/")),
                                    os.path.join(self.content, SETUP.lstrip("/")))
                if reason:
                    self.assertTrue(any(line.startswith("Switching to mirror 1, ") and
                                        line.endswith(reason) for line in log), log)
                else:
                    self.assertIn("Setup program rejected: its SHA-256 digest is not the version "
                                  "document's", log)
                    self.assertIn("Switching to mirror 1: the file of the address before it was "
                                  "refused", log)
                self.assertEqual(self.sent(self.mirrors[0]), self.size)
                self.assertEqual(self.sent(self.mirrors[1]), 0)

    def test_a_stalling_address_is_given_up_for_the_next(self):
        # The installer with small limits (a stall is given up after 2 s instead of 60 s), as
        # the same engine gives up any address that keeps stalling.
        self.downloads.faults({SETUP: {"mode": "stall", "after": self.size // 4}})
        log = self.run_ok(self.machine.helper("small_limits_installer"))
        self.assertTrue(any(line.startswith("Switching to mirror 1, ") and
                            line.endswith("it keeps stalling") for line in log), log)

    def test_every_address_failing_ends_as_before_after_each_was_tried_once(self):
        for server in [self.downloads] + self.mirrors:
            server.faults({SETUP: {"mode": "500"}})
        self.assertEqual(self.run_failing_installer(cwd=self.cwd, timeout=300), 0)
        log = messages(self.machine.log_lines())
        self.assertIn("ERROR: Exception occurred: ConnectionError", log)
        self.assertEqual(self.machine.setup_runs(), [])
        for server in [self.downloads] + self.mirrors:
            curl = [r for r in server.requests() if r["path"] == SETUP and not r["agent"]]
            self.assertEqual(len(curl), 1, server.base)

    def test_a_cut_continues_at_the_next_address_only_with_a_digest(self):
        for digest in (True, False):
            with self.subTest(digest=digest):
                self.reset()
                self.document(checks=digest)
                # The first address cuts at 60 %, then answers 503.
                self.downloads.faults({SETUP: [
                    {"mode": "cut", "after": self.size * 3 // 5, "times": 1}, {"mode": "500"}]})
                with EventsServer() as events:
                    log = self.run_ok()
                    downloaded = [e["body"] for e in events.events(self.machine.installation_id())
                                  if e["body"]["type"] == "installer_client_downloaded"]
                ranges = [r["range"] for r in self.mirrors[0].requests() if r["path"] == SETUP]
                if digest:
                    self.assertEqual(ranges, ["bytes=%d-" % (self.size * 3 // 5)])
                    self.assertLessEqual(self.sent(self.downloads) + self.sent(self.mirrors[0]),
                                         self.size + MIB)
                else:
                    self.assertEqual(ranges, [""], log)
                    self.assertEqual(self.sent(self.mirrors[0]), self.size)
                # The maker learns which address served, and how many were given up before it.
                self.assertEqual([(d["mirror"], d["mirrors_failed"]) for d in downloaded],
                                 [("1", "1")])


if __name__ == "__main__":
    harness.main()
