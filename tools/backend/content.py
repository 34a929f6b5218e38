"""The files the development download server serves: for every update channel's base path a
version document "clientversioninfo.json" naming the client setup, its detached signature
"clientversioninfo.json.sig", and the setup itself.

The documents are signed with the private keys of SIGNING_KEYS (PEM files of Ed25519 keys; the
harness and the demo set the development key of the build's PKI), in the form the installer reads
(src/update/VersionSignature.h), with the `openssl` command. With no keys, nothing is signed."""

import base64
import datetime
import hashlib
import json
import os
import shutil
import subprocess
import tempfile

# The base paths of the update channels on their hosts, in enumeration order.
CHANNEL_PATHS = {
    "TEAM": "team-ms3", "TEAM1": "team1-ms3", "TEAM2": "team2-ms3",
    "EXPERIMENTAL": "experimental-ms3", "DAILYBUILD": "dailybuild-ms3",
    "QA1": "zell/qa1-ms3", "QA2": "zell/qa2-ms3", "BETA": "zell/beta-ms3",
    "FINAL": "zell/final-ms3",
}
SETUP_NAME = "QuillmereLoginSetup.exe"
DOCUMENT_NAME = "clientversioninfo.json"
SIGNATURE_HEADER = "quillmere-version-signature 1\n"
# The private keys that sign the documents (PEM paths); empty: the documents go unsigned.
SIGNING_KEYS = []
# How long a document made here stays valid, and its serial.
VALIDITY = datetime.timedelta(days=7)
SERIAL = 1


def utc_text(moment):
    """`moment` (an aware datetime) in RFC 3339 form, UTC, whole seconds."""
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")


def expires_in(delta):
    """The RFC 3339 UTC time `delta` (a timedelta) from now."""
    return utc_text(datetime.datetime.now(datetime.timezone.utc) + delta)


def key_id(private_key):
    """The id of the key pair of `private_key` (a PEM path): the first 8 bytes of the SHA-256
    digest of its raw 32-byte public key, in hexadecimal."""
    der = subprocess.run(["openssl", "pkey", "-in", private_key, "-pubout", "-outform", "DER"],
                         check=True, capture_output=True).stdout
    return hashlib.sha256(der[-32:]).hexdigest()[:16]


def signature_file(data, keys):
    """The text of the signature file of `data` (bytes) with one line per key of `keys`."""
    lines = [SIGNATURE_HEADER]
    with tempfile.NamedTemporaryFile() as message:
        message.write(data)
        message.flush()
        for key in keys:
            raw = subprocess.run(["openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key,
                                  "-in", message.name], check=True, capture_output=True).stdout
            lines.append("ed25519 %s %s\n" % (key_id(key), base64.b64encode(raw).decode()))
    return "".join(lines)


def signed_members(channel, serial=None, expires=None):
    """The members a signed document carries: its channel, serial and expiry time (by default
    SERIAL and VALIDITY from now)."""
    return {"channel": channel, "serial": SERIAL if serial is None else serial,
            "expires": expires or expires_in(VALIDITY)}


def write_document(root, channel, document, keys=None, signature=None):
    """Replaces the version document of `channel` by `document` and its signature file. An object
    that is signed gets the signed members it lacks (signed_members); raw text or bytes are
    written as they are. The signature file is `signature` when given (text or bytes), otherwise
    the signature by `keys` (SIGNING_KEYS by default); with neither it is removed."""
    folder = os.path.join(root, CHANNEL_PATHS[channel])
    keys = SIGNING_KEYS if keys is None else keys
    if isinstance(document, dict):
        if keys and signature is None:
            document = dict(signed_members(channel), **document)
        document = json.dumps(document, indent=2)
    data = document.encode() if isinstance(document, str) else document
    with open(os.path.join(folder, DOCUMENT_NAME), "wb") as out:
        out.write(data)
    sig_path = os.path.join(folder, DOCUMENT_NAME + ".sig")
    if signature is None and keys:
        signature = signature_file(data, keys)
    if signature is None:
        if os.path.exists(sig_path):
            os.remove(sig_path)
        return
    with open(sig_path, "wb") as out:
        out.write(signature.encode() if isinstance(signature, str) else signature)


def setup_checks(setup):
    """The "size" and "sha256" members that a version document gives of the file `setup`."""
    digest = hashlib.sha256()
    with open(setup, "rb") as program:
        for block in iter(lambda: program.read(1 << 20), b""):
            digest.update(block)
    return {"size": os.path.getsize(setup), "sha256": digest.hexdigest()}


def make_content(root, setup, version="2.10.0", checks=False):
    """Fills `root` for every channel with a version document of `version` whose setup URL is
    relative ("QuillmereLoginSetup.exe"), signed for its channel when SIGNING_KEYS names keys, and
    a copy of the `setup` program. With `checks` the document also gives the setup's size and
    SHA-256 digest, which the installer then checks."""
    full = {"url": SETUP_NAME}
    if checks:
        full.update(setup_checks(setup))
    for channel, path in CHANNEL_PATHS.items():
        folder = os.path.join(root, path)
        os.makedirs(folder, exist_ok=True)
        document = {"version": version, "full": full, "channel_path": "/" + path}
        write_document(root, channel, document)
        shutil.copyfile(setup, os.path.join(folder, SETUP_NAME))
