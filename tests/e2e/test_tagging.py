"""qmtag on signed installers, as release engineering uses it, in both forms of the tag (in a
certificate added to the signature, the default, and after the signature): the tag it writes is
what the installer's reader finds, the Authenticode signature stays valid, only the certificate
form passes a strict check of the certificate table, a serve-time stamp changes nothing but the
tag's room, and a refusal leaves nothing behind. The 32-bit Windows build runs its own qmtag.exe
under Wine on the signed installer; the native build and the 64-bit test build (whose own image
carries no tag) run their qmtag on a small 32-bit executable signed here."""

import json
import os
import shutil
import struct
import unittest

import harness
import signed_images

QMTAG = os.environ.get("QM_QMTAG", "")
MARKER = b"Gact2.0Omaha"
CAMPAIGN = {"g": "123", "l": "deu_deu", "c": "1234567890.1234567890", "i": "spring-campaign"}
# The room of the certificate form: N's two bytes and up to 8205 bytes of text.
ROOM_SIZE = 2 + 8205
FORMS = (("certificate", False), ("appended", True))


def printed(output):
    """The "name: value" lines qmtag prints, as a dictionary."""
    return dict(line.strip().split(": ", 1) for line in output.splitlines() if ": " in line)


class Tagging(harness.InstallerTest):
    def setUp(self):
        super().setUp()
        self.signed = os.path.join(self.folder, "signed.exe")
        if harness.Machine.reads_tag:
            shutil.copy(harness.INSTALLER, self.signed)
        else:
            self.write("unsigned.exe", signed_images.minimal_image())
            signed_images.sign(self.path("unsigned.exe"), self.signed)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)

    def read(self, name):
        with open(self.path(name), "rb") as source:
            return source.read()

    def qmtag(self, *args):
        """(exit code, standard output, standard error) of qmtag run in the test's folder."""
        return self.machine.output(QMTAG, *args)

    def set_campaign(self, source, target, campaign, appended=False, command="set"):
        options = ["--appended"] if appended else []
        for option, member in (("--game", "g"), ("--locale", "l"), ("--client-id", "c"),
                               ("--injection", "i")):
            if member in campaign:
                options += [option, campaign[member]]
        return self.qmtag(command, *options, source, target)

    def assert_verifies(self, name, checksum=True):
        """osslsigncode verifies the file against the development CA; with `checksum`, its PE
        checksum must be right too."""
        passed, output = signed_images.verify(self.path(name))
        self.assertTrue(passed, output)
        if checksum:
            self.assertNotIn("invalid PE checksum", output)

    def test_set_then_get_gives_the_members_and_the_signature_stays_valid(self):
        original = self.read("signed.exe")
        for form, appended in FORMS:
            with self.subTest(form):
                code, out, err = self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN, appended)
                self.assertEqual(code, 0, err)
                self.assertEqual(printed(out)["form"], form)
                code, out, err = self.qmtag("get", "tagged.exe")
                self.assertEqual(code, 0, err)
                self.assertEqual(json.loads(out), CAMPAIGN)
                self.assertEqual(printed(err)["form"], form)
                self.assert_verifies("tagged.exe")
                self.assertEqual(self.read("signed.exe"), original)

    def test_the_room_set_prints_follows_the_marker_and_holds_the_text_then_zeros(self):
        code, out, err = self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN)
        self.assertEqual(code, 0, err)
        offset, size = int(printed(out)["room offset"]), int(printed(out)["room size"])
        self.assertEqual(size, ROOM_SIZE)
        data = self.read("tagged.exe")
        self.assertEqual(data[offset - len(MARKER):offset], MARKER)
        length = int.from_bytes(data[offset:offset + 2], "big")
        text = json.dumps(CAMPAIGN, separators=(",", ":"), sort_keys=True).encode().hex()
        self.assertEqual(data[offset + 2:offset + 2 + length], text.encode())
        self.assertEqual(data[offset + 2 + length:offset + size], bytes(size - 2 - length))
        # get finds the same room.
        self.assertEqual(printed(self.qmtag("get", "tagged.exe")[2])["room offset"], str(offset))

    def test_the_strict_padding_check_passes_the_certificate_form_and_fails_the_appended_form(self):
        self.assertEqual(signed_images.strict_padding_problems(self.read("signed.exe")), [])
        for form, appended in FORMS:
            self.assertEqual(self.set_campaign("signed.exe", form + ".exe", CAMPAIGN, appended)[0],
                             0)
        self.assertEqual(signed_images.strict_padding_problems(self.read("certificate.exe")), [])
        problems = signed_images.strict_padding_problems(self.read("appended.exe"))
        self.assertEqual(len(problems), 1, problems)
        self.assertIn("non-zero bytes follow the PKCS#7 data", problems[0])
        # The check's other rule: an entry length that disagrees with the table.
        data = bytearray(self.read("certificate.exe"))
        pe = struct.unpack_from("<I", data, 60)[0]
        table = struct.unpack_from("<I", data, pe + 24 + 128)[0]
        struct.pack_into("<I", data, table, struct.unpack_from("<I", data, table)[0] - 16)
        problems = signed_images.strict_padding_problems(bytes(data))
        self.assertTrue(any("disagrees with the table's size" in p for p in problems), problems)

    def test_a_file_tagged_twice_holds_only_the_second_tag_in_its_form(self):
        second = {"g": "456", "i": "autumn"}
        for form, appended in FORMS:
            with self.subTest(form):
                self.assertEqual(
                    self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN, appended)[0], 0)
                code, out, err = self.set_campaign("tagged.exe", "tagged.exe", second)
                self.assertEqual(code, 0, err)
                self.assertEqual(printed(out)["form"], form)
                self.assertEqual(json.loads(self.qmtag("get", "tagged.exe")[1]), second)
                # The installer's own tag reader holds the marker too, outside the table.
                self.assertEqual(self.read("tagged.exe").count(MARKER),
                                 self.read("signed.exe").count(MARKER) + 1)
                self.assert_verifies("tagged.exe")
        # Asked for the appended form, a file tagged in a certificate is refused, not doubled.
        self.assertEqual(self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN)[0], 0)
        code, _, err = self.set_campaign("tagged.exe", "again.exe", second, appended=True)
        self.assertEqual(code, 1)
        self.assertIn("remove it", err)

    def test_remove_restores_the_signed_file(self):
        for form, appended in FORMS:
            with self.subTest(form):
                self.assertEqual(
                    self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN, appended)[0], 0)
                code, _, err = self.qmtag("remove", "tagged.exe", "untagged.exe")
                self.assertEqual(code, 0, err)
                self.assertEqual(self.read("untagged.exe"), self.read("signed.exe"))
        code, _, err = self.qmtag("get", "untagged.exe")
        self.assertEqual(code, 1)
        self.assertIn("carries no download tag", err)

    def test_a_stamp_changes_only_the_room_and_the_signature_stays_valid(self):
        code, out, err = self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN)
        self.assertEqual(code, 0, err)
        offset, size = int(printed(out)["room offset"]), int(printed(out)["room size"])
        second = {"g": "4711", "l": "fra_fra", "i": "served"}
        code, out, err = self.set_campaign("tagged.exe", "stamped.exe", second, command="stamp")
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(self.qmtag("get", "stamped.exe")[1]), second)
        before, after = self.read("tagged.exe"), self.read("stamped.exe")
        self.assertEqual(len(after), len(before))
        changed = [at for at in range(len(after)) if after[at] != before[at]]
        self.assertTrue(changed)
        self.assertGreaterEqual(min(changed), offset)
        self.assertLess(max(changed), offset + size)
        # The PE checksum, outside the room, is left as it was and no longer matches.
        self.assert_verifies("stamped.exe", checksum=False)
        self.assertEqual(signed_images.strict_padding_problems(after), [])

    def test_stamp_refuses_a_text_past_the_room_and_a_file_without_a_room(self):
        self.assertEqual(self.set_campaign("signed.exe", "tagged.exe", CAMPAIGN)[0], 0)
        self.assertEqual(self.set_campaign("signed.exe", "appended.exe", CAMPAIGN, True)[0], 0)
        longest = "x" * ((8205 // 2) - 8)
        cases = [
            ("a text past the room", "tagged.exe", {"i": longest + "x"}, "8205"),
            ("the appended form", "appended.exe", {"g": "1"}, "no download tag in a certificate"),
            ("no tag", "signed.exe", {"g": "1"}, "no download tag in a certificate"),
        ]
        for name, source, campaign, message in cases:
            with self.subTest(name):
                code, _, err = self.set_campaign(source, "out.exe", campaign, command="stamp")
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)
                self.assertFalse(os.path.exists(self.path("out.exe")))
        code, _, err = self.set_campaign("tagged.exe", "out.exe", {"i": longest}, command="stamp")
        self.assertEqual(code, 0, err)
        self.assertEqual(json.loads(self.qmtag("get", "out.exe")[1]), {"i": longest})

    def test_the_longest_tag_the_installer_reads_is_written_and_a_longer_one_refused(self):
        # {"i":"..."} is 8 bytes and the value; two hexadecimal digits per byte.
        longest = "x" * ((8205 // 2) - 8)
        for form, appended in FORMS:
            with self.subTest(form):
                self.assertEqual(
                    self.set_campaign("signed.exe", "long.exe", {"i": longest}, appended)[0], 0)
                self.assertEqual(json.loads(self.qmtag("get", "long.exe")[1]), {"i": longest})
                code, _, err = self.set_campaign("signed.exe", "longer.exe", {"i": longest + "x"},
                                                 appended)
                self.assertEqual(code, 1)
                self.assertIn("8205", err)
                self.assertFalse(os.path.exists(self.path("longer.exe")))

    def test_refusals_write_no_output_file(self):
        self.write("unsigned.exe", signed_images.minimal_image())
        self.write("x64-unsigned.exe", signed_images.minimal_image(x64=True))
        signed_images.sign(self.path("x64-unsigned.exe"), self.path("x64.exe"))
        cases = [
            ("unsigned", ["set", "--game", "1", "unsigned.exe", "out.exe"], 1, "not signed"),
            ("x64", ["set", "--game", "1", "x64.exe", "out.exe"], 1, "x64"),
            ("missing input", ["set", "--game", "1", "missing.exe", "out.exe"], 1, "cannot open"),
            ("option without a value", ["set", "signed.exe", "out.exe", "--game"], 2, "--game"),
            ("unknown option", ["set", "--colour", "red", "signed.exe", "out.exe"], 2, "--colour"),
            ("no member", ["set", "signed.exe", "out.exe"], 2, "at least one"),
            ("no output", ["set", "--game", "1", "signed.exe"], 2, "file name"),
            ("stamp without a member", ["stamp", "signed.exe", "out.exe"], 2, "at least one"),
            ("stamp of an unsigned file", ["stamp", "--game", "1", "unsigned.exe", "out.exe"], 1,
             "not signed"),
        ]
        before = sorted(os.listdir(self.folder))
        for name, args, expected, message in cases:
            with self.subTest(name):
                code, _, err = self.qmtag(*args)
                self.assertEqual(code, expected, err)
                self.assertIn(message, err)
                self.assertEqual(sorted(os.listdir(self.folder)), before)
        # An output file that exists already stays as it was.
        self.write("out.exe", b"earlier")
        self.assertEqual(self.qmtag("set", "--game", "1", "unsigned.exe", "out.exe")[0], 1)
        self.assertEqual(self.read("out.exe"), b"earlier")


@unittest.skipUnless(harness.ON_WINE, "the Windows build signs the program")
class ShippedProgram(unittest.TestCase):
    def test_the_installer_is_signed_with_the_code_signing_certificate(self):
        passed, output = signed_images.verify(harness.INSTALLER)
        self.assertTrue(passed, output)
        self.assertIn("CN=Quillworks Development Code Signing", output)


if __name__ == "__main__":
    harness.main()
