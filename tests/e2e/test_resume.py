"""Setup downloads that continue: a cut connection, a run that ended early or a restarted PC cost
only the bytes not yet downloaded, and whatever does not continue the same file, or a continued
file that is refused, ends with the right setup taken from byte 0. The setup is at least 64 MiB
and the download server counts the bytes it sends."""

import os
import time

import harness
from harness import HOSTS, InstallerTest, content, messages

SETUP = "/zell/final-ms3/QuillmereLoginSetup.exe"
URL = "http://%s%s" % (HOSTS["DOWNLOAD_HOST"], SETUP)
MIB = 1 << 20
# What the padding makes of the setup: a file this large that the cuts fall in its middle.
SETUP_BYTES = 64 * MIB


class ResumeTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.cwd = self.with_log_marker()
        # The demo setup padded to 64 MiB and signed again, named with its size and digest.
        self.served = self.pad_served_setup(SETUP_BYTES)
        self.size = os.path.getsize(self.served)
        self.checks = content.setup_checks(self.served)
        self.write_document(self.checks)

    def write_document(self, checks):
        content.write_document(self.content, "FINAL", {
            "version": "2.10.0", "full": dict({"url": "QuillmereLoginSetup.exe"}, **checks)})

    def sent(self):
        """Body bytes the server has sent of the setup since its last reset."""
        return sum(r["sent"] for r in self.downloads.requests() if r["path"] == SETUP)

    def setup_requests(self):
        return [r for r in self.downloads.requests() if r["path"] == SETUP]

    def run_ok(self):
        self.assertEqual(self.run_installer(cwd=self.cwd, timeout=300), 0)
        log = messages(self.machine.log_lines())
        self.assertEqual(len(self.machine.setup_runs()), 1, log)
        self.assertIn("Starting client: qmclient://start", log)
        return log

    def kept_file(self):
        return os.path.join(self.machine.kept_download_folder(), "download.partial")

    def plant(self, held, flip=None):
        """Keeps the first `held` bytes of the served setup (one of them flipped, at `flip`) as an
        earlier run would have, noted now with the ETag the server gives the file."""
        os.makedirs(self.machine.kept_download_folder(), exist_ok=True)
        with open(self.served, "rb") as source:
            data = bytearray(source.read(held))
        if flip is not None:
            data[flip] ^= 0x01
        with open(self.kept_file(), "wb") as out:
            out.write(data)
        etag = '"%x-%x"' % (os.stat(self.served).st_mtime_ns, self.size)
        noted = int(time.time() * 10_000_000)
        with open(os.path.join(self.machine.kept_download_folder(), "download.record"), "w",
                  newline="\n") as out:
            out.write("url=%s\nvalidator=%s\ntotal=%d\nheld=%d\nnoted=%d\n"
                      % (URL, etag, self.size, held, noted))

    def test_a_connection_cut_at_90_percent_costs_at_most_a_mib_more(self):
        self.downloads.faults({SETUP: {"mode": "cut", "after": self.size * 9 // 10, "times": 1}})
        log = self.run_ok()
        self.assertIn("Resuming download at %d of %d bytes" % (self.size * 9 // 10, self.size),
                      log)
        self.assertLessEqual(self.sent(), self.size + MIB)
        self.assertFalse(os.path.exists(self.kept_file()))

    def test_a_run_ended_at_half_way_is_continued_by_the_next(self):
        half = self.size // 2
        self.downloads.faults({SETUP: {"mode": "stall", "after": half, "times": 1}})
        process = self.machine.start(harness.INSTALLER, cwd=self.cwd)
        try:
            harness.wait_for(lambda: os.path.exists(self.kept_file()) and
                             os.path.getsize(self.kept_file()) >= half - MIB, timeout=120)
            # What the first run kept says what it is before its bytes arrive.
            self.assertTrue(os.path.exists(
                os.path.join(self.machine.kept_download_folder(), "download.record")))
        finally:
            process.kill()
            process.wait()
        self.machine.wait_idle()
        self.downloads.control("/__reset", {})
        log = self.run_ok()
        self.assertTrue(any(line.startswith("Resuming download at ") for line in log), log)
        self.assertLessEqual(self.sent(), self.size - half + MIB)
        self.assertFalse(os.path.exists(self.kept_file()))

    def test_what_does_not_continue_the_kept_file_is_taken_from_byte_0(self):
        cases = [("the ETag changed", "newetag", "the server sent the whole file"),
                 ("the range ignored", "norange", "the server sent the whole file"),
                 ("a 416", "416", "the server refused the range (HTTP 416)"),
                 ("a range elsewhere", "badrange",
                  "the server sent bytes %d-%d, not the rest from %d"
                  % (self.size // 2 - 4096, self.size - 1, self.size // 2))]
        for name, mode, reason in cases:
            with self.subTest(name):
                self.machine.forget_client()
                self.machine.forget_log()
                self.plant(self.size // 2)
                self.downloads.control("/__reset", {})
                self.downloads.faults({SETUP: {"mode": mode, "times": 1}})
                log = self.run_ok()
                self.assertIn("Starting over: " + reason, log)
                # The file that ran came whole from the server, from byte 0.
                last = self.setup_requests()[-1]
                self.assertEqual(last["sent"], self.size, self.setup_requests())

    def test_a_kept_file_with_a_flipped_byte_is_refused_and_downloaded_again(self):
        half = self.size // 2
        self.plant(half, flip=half // 3)
        log = self.run_ok()
        self.assertIn("Resuming download at %d of %d bytes" % (half, self.size), log)
        self.assertIn("Setup program rejected: its SHA-256 digest is not the version document's",
                      log)
        self.assertIn("Starting over: the continued download was refused", log)
        requests = self.setup_requests()
        self.assertEqual([r["range"] for r in requests], ["bytes=%d-" % half, ""])
        self.assertEqual(requests[-1]["sent"], self.size)

    def test_a_setup_of_another_size_or_digest_is_refused_before_the_signature_check(self):
        cases = [("digest", {"sha256": "0" * 64},
                  "its SHA-256 digest is not the version document's"),
                 ("size", {"size": self.size + 1},
                  "it is %d bytes long, the version document says %d" % (self.size, self.size + 1))]
        for name, change, reason in cases:
            with self.subTest(name):
                self.machine.forget_log()
                self.downloads.control("/__reset", {})
                self.write_document(dict(self.checks, **change))
                self.assertEqual(self.run_failing_installer(cwd=self.cwd, timeout=300), 0)
                log = messages(self.machine.log_lines())
                self.assertIn("Setup program rejected: " + reason, log)
                self.assertFalse(any("signature rejected" in line for line in log), log)
                self.assertEqual(self.machine.setup_runs(), [])
                # Downloaded once, whole, and refused: nothing was kept to continue. An answer of
                # another length than the document's is refused by libcurl before its first byte;
                # the system downloader then brings the file (which no download passes the
                # document's length), and the check refuses it.
                if name == "size":
                    self.assertIn("Download refused: the answer announces %d bytes, not the %d "
                                  "expected" % (self.size, self.size + 1), log)
                    sent = [r["sent"] for r in self.setup_requests()]
                    self.assertEqual(len(sent), 2)
                    # What the connection's buffers took before it was closed (libcurl's socket
                    # takes 4 MiB), none of it written.
                    self.assertLess(sent[0], 8 * MIB)
                    self.assertEqual(sent[1], self.size)
                else:
                    self.assertEqual(len(self.setup_requests()), 1)
                self.assertFalse(os.path.exists(self.kept_file()))


if __name__ == "__main__":
    harness.main()
