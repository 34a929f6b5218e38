"""The kept download's folder under local application data, tried as an attacker and a full disk
would try it: links planted at the folder or its files are never followed (what they lead to keeps
its bytes), a folder that cannot take the file leaves the download to the run's setup folder, no
answer writes more than the version document says, and nothing of a run stays behind but a
partial download that can continue."""

import os
import stat
import time

import harness
from harness import HOSTS, ON_WINE, InstallerTest, content, messages

SETUP = "/zell/final-ms3/QuillmereLoginSetup.exe"
DOCUMENT = "/zell/final-ms3/clientversioninfo.json"
URL = "http://%s%s" % (HOSTS["DOWNLOAD_HOST"], SETUP)
MIB = 1 << 20
SETUP_FOLDER_LINE = "The setup is downloaded into the setup folder: "


def digest_of(path):
    """The bytes and the last change of the file at `path`, to compare after a run."""
    with open(path, "rb") as data:
        return data.read(), os.stat(path).st_mtime_ns


class KeptDownloadTest(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.served = os.path.join(self.content, "zell", "final-ms3", "QuillmereLoginSetup.exe")
        self.size = os.path.getsize(self.served)
        self.checks = content.setup_checks(self.served)
        content.write_document(self.content, "FINAL", {
            "version": "2.10.0", "full": dict({"url": "QuillmereLoginSetup.exe"}, **self.checks)})
        self.kept = self.machine.kept_download_folder()
        self.outside = os.path.join(self.folder, "outside")
        os.makedirs(self.outside)

    def run_ok(self, logging=True):
        cwd = self.with_log_marker() if logging else self.quiet_folder()
        self.assertEqual(self.run_installer(cwd=cwd, timeout=300), 0)
        self.assertEqual(len(self.machine.setup_runs()), 1)
        self.assertEqual(self.machine.client_launches(), ["qmclient://start"])
        return messages(self.machine.log_lines()) if logging else []

    def quiet_folder(self):
        """A working folder without "log.conf": the run writes no log."""
        folder = os.path.join(self.folder, "quiet")
        os.makedirs(folder, exist_ok=True)
        return folder

    def forget_run(self):
        self.machine.forget_client()
        self.machine.forget_log()
        # Links that a test planted (Wine leaves the host's links where they are).
        installer = os.path.dirname(self.kept)
        for path in (self.kept, installer):
            if os.path.islink(path):
                os.remove(path)
        harness.shutil.rmtree(installer, ignore_errors=True)

    def record_text(self, held):
        etag = '"%x-%x"' % (os.stat(self.served).st_mtime_ns, self.size)
        noted = int(time.time() * 10_000_000)
        return ("url=%s\nvalidator=%s\ntotal=%d\nheld=%d\nnoted=%d\n"
                % (URL, etag, self.size, held, noted))

    def plant_kept(self, folder, held):
        """Writes a kept download of the first `held` bytes of the setup into `folder`, as an
        earlier run would have, with its record."""
        os.makedirs(folder, exist_ok=True)
        with open(self.served, "rb") as source, open(os.path.join(folder, "download.partial"),
                                                     "wb") as out:
            out.write(source.read(held))
        with open(os.path.join(folder, "download.record"), "w", newline="\n") as out:
            out.write(self.record_text(held))

    def test_links_at_the_kept_folder_or_its_files_are_never_followed(self):
        half = self.size // 2
        installer = os.path.dirname(self.kept)
        cases = [("Download", self.kept), ("QuillmereInstaller", installer)]
        for name, link in cases:
            with self.subTest("a link at " + name):
                self.forget_run()
                # What the link leads to looks like a kept download of the same URL.
                target = os.path.join(self.outside, name)
                inner = target if link == self.kept else os.path.join(target, "Download")
                self.plant_kept(inner, half)
                before = {n: digest_of(os.path.join(inner, n)) for n in os.listdir(inner)}
                os.makedirs(os.path.dirname(link), exist_ok=True)
                os.symlink(target, link)
                log = self.run_ok()
                self.assertFalse(any(line.startswith("Resuming download") for line in log), log)
                self.assertEqual({n: digest_of(os.path.join(inner, n))
                                  for n in os.listdir(inner)}, before)
                if os.path.islink(link):
                    os.remove(link)
        if ON_WINE:
            # Wine 8 shows a link of the host's file system to a file as the file itself, to
            # every call a Windows program can make (only links to folders show as reparse
            # points), so no program under it can tell one; a Windows file system's link opens as
            # itself and is refused (the unit tests try the links Wine can make).
            return
        with self.subTest("a link at the partial file"):
            self.forget_run()
            victim = os.path.join(self.outside, "victim.bin")
            with open(self.served, "rb") as source, open(victim, "wb") as out:
                out.write(source.read(half))
            before = digest_of(victim)
            os.makedirs(self.kept, exist_ok=True)
            os.symlink(victim, os.path.join(self.kept, "download.partial"))
            with open(os.path.join(self.kept, "download.record"), "w", newline="\n") as out:
                out.write(self.record_text(half))
            log = self.run_ok()
            self.assertIn(SETUP_FOLDER_LINE + "the kept download is no regular file of the "
                          "user's: removed", log)
            self.assertEqual(digest_of(victim), before)
            if not ON_WINE:
                # Wine opens the host's links through to their targets: it cannot delete one
                # without deleting what it points at, so it leaves the link (and never uses it).
                self.assertFalse(os.path.lexists(os.path.join(self.kept, "download.partial")))

    @harness.unittest.skipIf(ON_WINE, "Windows has no FIFOs in its file systems; Wine would open "
                             "the host's FIFO as a file and wait as the old code did")
    def test_a_fifo_at_the_record_never_blocks_the_run(self):
        os.makedirs(self.kept, exist_ok=True)
        os.mkfifo(os.path.join(self.kept, "download.record"))
        log = self.run_ok()
        self.assertIn(SETUP_FOLDER_LINE + "the kept record is no regular file of the user's: "
                      "removed", log)
        self.assertFalse(os.path.lexists(os.path.join(self.kept, "download.record")))

    def test_a_kept_folder_that_cannot_take_the_file_leaves_the_download_to_the_setup_folder(self):
        with self.subTest("a folder in the partial file's place, twice"):
            os.makedirs(os.path.join(self.kept, "download.partial", "inside"))
            for _ in range(2):
                self.forget_run()
                self.run_ok()
        with self.subTest("a folder that takes no new file"):
            self.forget_run()
            os.makedirs(self.kept, exist_ok=True)
            # Immutable: not even root may make a file in it (as an access list that lets the
            # user read but not write would refuse the user).
            harness.subprocess.run(["chattr", "+i", self.kept], check=True)
            self.addCleanup(harness.subprocess.run, ["chattr", "-i", self.kept], check=False)
            log = self.run_ok()
            harness.subprocess.run(["chattr", "-i", self.kept], check=True)
            self.assertTrue(any(line.startswith(SETUP_FOLDER_LINE + "the kept download cannot "
                                                "be written") for line in log), log)
            self.assertEqual(os.listdir(self.kept), [])

    def test_no_answer_writes_more_than_the_document_says(self):
        with self.subTest("a setup announced longer than the document's size"):
            self.downloads.faults({SETUP: {"mode": "pad", "bytes": 64 * MIB}})
            self.assertEqual(self.run_failing_installer(cwd=self.with_log_marker(), timeout=300), 0)
            log = messages(self.machine.log_lines())
            self.assertIn("Download refused: the answer announces %d bytes, not the %d expected"
                          % (self.size + 64 * MIB, self.size), log)
            self.assertIn("The system downloader's answer passes the limit of bytes", log)
            self.assertIn("Setup program rejected: the download is not of the version document's "
                          "size", log)
            self.assertIn("ERROR: Exception occurred: CouldNotInstall", log)
            self.assertEqual(self.machine.setup_runs(), [])
            self.assertFalse(os.path.exists(self.kept))
            self.assertEqual(self.machine.temp_entries(), [])
            self.assert_read_on_only_by_wine(SETUP, 32 * MIB)
        with self.subTest("a version document without end"):
            self.forget_run()
            self.downloads.control("/__reset", {})
            self.downloads.faults({DOCUMENT: {"mode": "endless"}})
            self.assertEqual(self.run_failing_installer(cwd=self.with_log_marker(), timeout=300), 0)
            log = messages(self.machine.log_lines())
            self.assertIn("Download refused: the answer passes the limit of 65536 bytes", log)
            self.assertIn("The system downloader's answer passes the limit of bytes", log)
            self.assertIn("Version document refused: the document is larger than 64 KiB", log)
            self.assertIn("ERROR: Exception occurred: RemoteVersionInfoValidationError", log)
            self.assertEqual(self.machine.temp_entries(), [])
            self.assert_read_on_only_by_wine(DOCUMENT, 64 * MIB)

    def assert_read_on_only_by_wine(self, path, bound):
        """Neither downloader read on once it knew (less than `bound` bytes of `path` sent, socket
        buffers included): natively. Wine's WinINet reads an aborted answer to its end, where the
        development server stops after 4 GiB (a Windows downloader stops at the abort); what it
        reads is never written as the download, and there is one such try, not five."""
        requests = [r for r in self.downloads.requests() if r["path"] == path]
        if ON_WINE:
            self.assertEqual(len([r for r in requests if r["agent"]]),
                             1, requests)
        else:
            self.assertLess(sum(r["sent"] for r in requests), bound)

    def test_nothing_of_a_run_stays_under_local_app_data(self):
        company = os.path.dirname(os.path.dirname(self.kept))

        # Without an events server, the run's events stay in the events journal for the next
        # run: the journal's, with the folders that hold it, is no leftover.
        journal = os.path.relpath(self.machine.events_journal_folder(), company)
        holders = {os.path.dirname(journal), journal}

        def ours_left():
            """What of the installer's own is left under local application data (the demo
            client, which natively installs there, is the client's)."""
            found = []
            for root, folders, files in os.walk(company):
                if os.path.relpath(root, company).startswith(("Quillmere Client", journal)):
                    continue
                found += [os.path.relpath(os.path.join(root, n), company) for n in files]
                found += [os.path.relpath(os.path.join(root, n), company) for n in folders
                          if not n.startswith("Quillmere Client")]
            found = [path for path in found if path not in holders]
            return sorted(found) if os.path.exists(company) else None

        with self.subTest("a run after one that was ended between its files' writes"):
            self.plant_kept(self.kept, self.size // 2)
            for name in ("download.record.new", "download.partial.whole"):
                with open(os.path.join(self.kept, name), "wb") as out:
                    out.write(b"left by an ended run")
            self.run_ok(logging=False)
            self.assertIn(ours_left(), (None, []))
        with self.subTest("a setup address that answers 404"):
            self.forget_run()
            self.downloads.faults({SETUP: {"mode": "404"}})
            self.assertEqual(self.run_failing_installer(cwd=self.quiet_folder(), timeout=300), 0)
            self.assertIn(ours_left(), (None, []))
        if ON_WINE:
            # Natively the demo client itself installs under local application data.
            self.assertEqual(os.listdir(company), ["QuillmereInstaller"])
            self.assertEqual(os.listdir(os.path.dirname(self.machine.events_journal_folder())),
                             ["Events"])

    def test_a_kept_download_on_another_file_system_than_the_temporary_folder_continues(self):
        # /dev/shm is a tmpfs; the kept download lies on the disk of the test's folder.
        temp = harness.tempfile.mkdtemp(prefix="qm-shm-", dir="/dev/shm")
        self.addCleanup(harness.shutil.rmtree, temp, ignore_errors=True)
        restore = self.machine.use_temp_folder(temp)
        self.addCleanup(restore)
        self.assertNotEqual(os.stat(temp).st_dev, os.stat(self.folder).st_dev)
        self.plant_kept(self.kept, self.size // 2)
        log = self.run_ok()
        self.assertIn("Resuming download at %d of %d bytes" % (self.size // 2, self.size), log)
        self.assertTrue(any(line.startswith("Moved the downloaded setup to ") for line in log), log)
        self.assertFalse(os.path.exists(self.kept))
        self.assertTrue(stat.S_ISDIR(os.stat(temp).st_mode))


if __name__ == "__main__":
    harness.main()
