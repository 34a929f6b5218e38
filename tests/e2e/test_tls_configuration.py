"""Telemetry's TLS takes no configuration from outside the program. An openssl.cnf whose system
default leaves no cipher the events server accepts (anonymous TLS 1.2 ciphers only, and a TLS 1.3
suite the server does not offer) breaks every TLS transfer of a program that reads it; put where
a program built on OpenSSL could look for one, it changes nothing: every event of the run still
arrives over mutual TLS.

The places: the file that OPENSSL_CONF names, and under Windows the OpenSSL folder that builds of
the cross-built library carried as a path without a drive (the library cache's "ssl" folder) on
the working directory's drive and on C:, where any user of a shared machine may create it."""

import contextlib
import os
import shutil
import subprocess

import harness
from harness import ON_WINE, EventsServer, messages
from test_events import RUN_EVENTS, EventsTest

# What OpenSSL would apply to every TLS context it makes, had it read the file.
BREAKING_CONFIGURATION = """openssl_conf = openssl_init

[openssl_init]
ssl_conf = ssl_configuration

[ssl_configuration]
system_default = tls_defaults

[tls_defaults]
CipherString = aNULL
Ciphersuites = TLS_AES_128_CCM_8_SHA256
"""
# A drive letter that Wine prefixes made by tests/wine/make-prefix leave free: the working
# directory's drive of these runs.
WORKING_DRIVE = "q:"


def old_library_folder():
    """The OpenSSL folder that builds of the cross-built library named (its cache folder's "ssl",
    the link resolved), as a path without a drive with forward slashes."""
    return os.path.join(os.path.realpath(os.environ["QM_MINGW_PREFIX"]), "ssl")


class OutsideConfiguration(EventsTest):
    def setUp(self):
        super().setUp()
        self.configuration = self.write_configuration(os.path.join(self.folder, "outside"))

    def write_configuration(self, folder):
        """Writes the breaking openssl.cnf into `folder` (made as needed); returns its path."""
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "openssl.cnf")
        with open(path, "w") as out:
            out.write(BREAKING_CONFIGURATION)
        return path

    def assert_every_event_arrives(self, cwd, program=None):
        """Runs `program` (by default a copy of the installer in the test's folder) from `cwd`
        with the log on; asserts that every event of the run arrived over mutual TLS and was
        logged as sent. Returns the log's messages."""
        program = program or self.program()
        self.with_log_marker(cwd)
        self.machine.forget_client()
        with EventsServer() as server:
            self.assertEqual(self.run_installer(cwd=cwd, program=program), 0)
            events = self.own_events(server)
        log = messages(self.machine.log_lines())
        # A failure shows the end of the log (what became of the events).
        said = "\n".join(log[-15:])
        self.assertEqual(sorted(e["body"]["type"] for e in events), RUN_EVENTS, said)
        self.assertTrue(all(e["subject"]["commonName"] == "Quillmere Installer" for e in events))
        self.assertEqual(len(self.sent_lines(log)), len(RUN_EVENTS))
        return log

    def assert_ignored_on_drive(self, root, letter):
        """Puts the file into the old library folder of the drive whose root is the folder `root`
        (drive `letter`, "Q:"), runs a copy of the installer from that drive and asserts that every
        event arrives. Wine takes a path with a leading slash for one of the Linux machine (its
        drive Z: is "/"), where Windows takes it for one of the current drive: Z: is hidden during
        the run, so that Wine does as Windows does."""
        self.write_configuration(root + old_library_folder())
        folder = os.path.join(root, "tls-configuration-run")
        os.makedirs(folder)
        program = os.path.join(folder, os.path.basename(harness.INSTALLER))
        shutil.copy(harness.INSTALLER, program)
        hidden = os.path.join(self.folder, "hidden-root")
        os.makedirs(hidden)
        with self.wine_drive("z:", hidden):
            log = self.assert_every_event_arrives(folder, program)
        self.assertIn("Working directory: %s\\tls-configuration-run" % letter, log)

    def test_the_file_breaks_the_tls_of_a_program_that_reads_it(self):
        # The system's curl reads OpenSSL's configuration: with the file it cannot reach the
        # events server, without it it can (the file is no accidental breakage of the server).
        pki = os.path.join(harness.BUILD_DIR, "pki")
        with EventsServer() as server:
            url = "https://%s:%d/" % (server.address, server.port)
            command = ["curl", "-s", "-o", os.devnull, "--max-time", "30", "--noproxy", "*",
                       "--cacert", os.path.join(pki, "ca.crt.pem"),
                       "--cert", os.path.join(pki, "client.crt.pem"),
                       "--key", os.path.join(pki, "client.private.pem"),
                       "-H", "Content-Type: application/json", "-d", '{"type":"probe"}', url]
            plain = subprocess.run(command, env=dict(os.environ, OPENSSL_CONF=os.devnull))
            broken = subprocess.run(command, env=dict(os.environ, OPENSSL_CONF=self.configuration))
            arrived = [e["body"] for e in server.events()]
        self.assertEqual(plain.returncode, 0)
        self.assertEqual(broken.returncode, 35)  # CURLE_SSL_CONNECT_ERROR: no shared cipher
        self.assertEqual(arrived, [{"type": "probe"}])

    def test_a_file_named_by_openssl_conf_changes_nothing(self):
        self.machine.env["OPENSSL_CONF"] = self.machine.path(self.configuration)
        self.assert_every_event_arrives(self.folder)

    @harness.unittest.skipUnless(ON_WINE, "the old library folder is a Windows build's")
    def test_the_old_library_folder_on_the_working_directorys_drive_changes_nothing(self):
        # A run from a drive of its own (a memory stick, a network share).
        drive = os.path.join(self.folder, "drive")
        os.makedirs(drive)
        with self.wine_drive(WORKING_DRIVE, drive):
            self.assert_ignored_on_drive(drive, WORKING_DRIVE.upper())

    @harness.unittest.skipUnless(ON_WINE, "the old library folder is a Windows build's")
    def test_the_old_library_folder_on_c_changes_nothing(self):
        # A run from the system drive.
        made = [os.path.join(self.machine.drive_c, name) for name in
                (old_library_folder().split("/")[1], "tls-configuration-run")]
        for path in made:
            self.assertFalse(os.path.exists(path), "drive C: of the prefix holds %s" % path)
        try:
            self.assert_ignored_on_drive(self.machine.drive_c, "C:")
        finally:
            for path in made:
                shutil.rmtree(path, ignore_errors=True)

    @contextlib.contextmanager
    def wine_drive(self, letter, folder):
        """Maps the drive `letter` ("q:") of the run's prefix to `folder` for a with-block, and
        then back to what it was (or to nothing)."""
        link = os.path.join(harness.WINEPREFIX, "dosdevices", letter)
        self.machine.wait_idle()
        before = os.readlink(link) if os.path.lexists(link) else None
        if before is not None:
            os.remove(link)
        os.symlink(folder, link)
        try:
            yield
        finally:
            self.machine.wait_idle()
            os.remove(link)
            if before is not None:
                os.symlink(before, link)


if __name__ == "__main__":
    harness.main()
