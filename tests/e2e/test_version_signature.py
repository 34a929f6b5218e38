"""The signed version document: a document signed by either pinned key installs and raises the
serial kept for its channel; a forged, unsigned, stale, rolled-back or foreign document ends the
run with "RemoteVersionInfoValidationError" and a log line naming the reason, before anything is
downloaded or run."""

import base64
import datetime
import json
import os

import harness
from harness import EventsServer, InstallerTest, messages

BASE = "/zell/final-ms3/"
DOCUMENT = BASE + "clientversioninfo.json"
SIGNATURE = DOCUMENT + ".sig"
SETUP = BASE + "QuillmereLoginSetup.exe"
MAIN_KEY = "SOFTWARE\\Quillworks\\QuillmereClient\\MainApp"
SERIAL_VALUE = "VersionSerial.FINAL"
REFUSED = "ERROR: Exception occurred: RemoteVersionInfoValidationError"
FIRST, SECOND, FOREIGN = harness.VERSION_KEYS


def document(**members):
    """A FINAL document of serial 5 that expires in a week, with `members` changed."""
    text = {"version": "2.10.0", "full": {"url": "QuillmereLoginSetup.exe"}}
    text.update(harness.content.signed_members("FINAL", serial=5))
    text.update(members)
    return text


def flip_signature_bit(signature):
    """The signature file `signature` with one bit of its first signature flipped, still in
    canonical Base64."""
    header, line = signature.splitlines()[:2]
    algorithm, key_id, text = line.split(" ")
    raw = bytearray(base64.b64decode(text))
    raw[20] ^= 0x04
    return "%s\n%s %s %s\n" % (header, algorithm, key_id, base64.b64encode(bytes(raw)).decode())


class SignedVersionDocument(InstallerTest):
    def setUp(self):
        super().setUp()
        self.machine.use_locale("en_GB")
        self.with_log_marker()
        self.addCleanup(self.machine.reg_delete_value, "HKCU", MAIN_KEY, SERIAL_VALUE)

    def serve(self, text, keys=None, signature=None):
        harness.content.write_document(self.content, "FINAL", text, keys=keys,
                                       signature=signature)

    def forget(self):
        self.downloads.control("/__reset", {})
        self.machine.forget_client()
        self.machine.forget_log()

    def assert_temp_clean(self):
        for name in ("clientversioninfo.json", "clientversioninfo.json.sig"):
            self.assertFalse(os.path.exists(os.path.join(self.machine.temp, name)), name)

    def run_accepted(self, serial):
        self.forget()
        self.assertEqual(self.run_installer(cwd=self.folder), 0)
        log = messages(self.machine.log_lines())
        self.assertIn("Version document signature verified, serial %d" % serial, log)
        self.assertEqual(len(self.machine.setup_runs()), 1, log)
        self.assertEqual(self.machine.reg_query("HKCU", MAIN_KEY, SERIAL_VALUE), str(serial))
        self.assert_temp_clean()
        return log

    def run_refused(self, reason):
        self.forget()
        self.assertEqual(self.run_failing_installer(cwd=self.folder), 0)
        log = messages(self.machine.log_lines())
        self.assertIn(REFUSED, log)
        refusals = [line for line in log if line.startswith("Version document refused: ")]
        self.assertEqual(len(refusals), 1, log)
        self.assertIn(reason, refusals[0])
        paths = [r["path"] for r in self.downloads.requests()]
        self.assertIn(DOCUMENT, paths)
        self.assertNotIn(SETUP, paths)
        self.assertEqual(self.machine.setup_runs(), [])
        self.assert_temp_clean()

    def test_either_pinned_key_installs_and_the_serial_rises(self):
        self.serve(document(serial=5))
        with EventsServer() as server:
            self.run_accepted(5)
            events = [e["body"] for e in server.events(self.machine.installation_id())]
        # The signature file's download is measured like every download, under its own name.
        measured = [(e["ident"], e["response_code"]) for e in events
                    if e["type"] == "installer_download_performed"]
        self.assertEqual(measured, [("clientversioninfo", "200"), ("clientversioninfosig", "200"),
                                    ("qmclient", "200")])
        self.serve(document(serial=6), keys=[SECOND])
        self.run_accepted(6)
        # The same document again (serial 6) is no rollback; both keys at once, as during a
        # rotation, and a line of a key no build pins beside them are taken too.
        self.serve(document(serial=6), keys=[FOREIGN, SECOND, FIRST])
        self.run_accepted(6)

    def test_every_forged_stale_or_foreign_document_is_refused_before_any_download(self):
        self.machine.reg_add("HKCU", MAIN_KEY, SERIAL_VALUE, "10")
        signed = document(serial=10)
        signature = harness.content.signature_file(
            json.dumps(signed).encode(), [FIRST])
        flipped = json.dumps(signed).replace('"2.10.0"', '"2.10.1"')
        cases = [
            ("a changed byte of the document", flipped, dict(signature=signature),
             "the signature does not verify"),
            ("a changed bit of the signature", signed,
             dict(signature=flip_signature_bit(signature)), "the signature does not verify"),
            ("an unpinned key", signed, dict(keys=[FOREIGN]), "signed by no pinned key"),
            ("no signature file", signed, dict(keys=[]), "signature file could not be downloaded"),
            ("a malformed signature file", signed, dict(signature=signature.replace(" ", "  ")),
             "the signature file is malformed"),
            ("expired", document(serial=10, expires=harness.content.expires_in(
                datetime.timedelta(days=-2))), {}, "the document expired at"),
            ("a lower serial", document(serial=9), {},
             "serial 9 is below the serial accepted before, 10"),
            ("another channel's document", document(serial=10, channel="BETA"), {},
             'the channel "BETA", not FINAL'),
            ("no expiry", document(serial=10, expires=None), {}, "expiry time is missing"),
            ("too large", document(serial=10, padding="x" * 65536), {}, "larger than 64 KiB"),
        ]
        for name, text, options, reason in cases:
            with self.subTest(name):
                if isinstance(text, dict):
                    text = json.dumps(text)
                self.serve(text, **options)
                self.run_refused(reason)
        # Refused documents leave the floor where it was.
        self.assertEqual(self.machine.reg_query("HKCU", MAIN_KEY, SERIAL_VALUE), "10")


if __name__ == "__main__":
    harness.main()
