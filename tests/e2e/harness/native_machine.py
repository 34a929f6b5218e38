"""The native build's machine, with the POSIX stand-ins for the registry, the temporary folder, the
proxy settings and the shell's URL handling."""

import os
import shutil
import struct

from .base_machine import INTERNET_SETTINGS, BaseMachine, _sign
from .facts import APPENDED_MAGIC, ROOTS, SOURCE_DIR


class NativeMachine(BaseMachine):
    """The native build with its POSIX stand-ins. Every test gets a fresh HOME, XDG folders and
    TMPDIR, so the registry stand-in, the log and the temporary folder are the test's own."""

    def __init__(self, folder):
        super().__init__(folder)
        for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"),
                          ("XDG_DATA_HOME", "data"), ("TMPDIR", "tmp")):
            os.makedirs(os.path.join(folder, sub), exist_ok=True)
            self.env[name] = os.path.join(folder, sub)
        self.local_app_data = self.env["XDG_DATA_HOME"]
        self.temp = self.env["TMPDIR"]
        self.program_files = self.local_app_data
        # The shell's URL handling: the stand-in for xdg-open reads the registry stand-in.
        self.env["PATH"] = (os.path.join(SOURCE_DIR, "tools", "xdg-open") + os.pathsep +
                            self.env.get("PATH", ""))

    def use_temp_folder(self, folder):
        previous = self.temp
        self.temp, self.env["TMPDIR"] = folder, folder

        def restore():
            self.temp, self.env["TMPDIR"] = previous, previous
        return restore

    def use_temp_variable(self, value):
        previous = self.env["TMPDIR"]
        self.env["TMPDIR"] = value

        def restore():
            self.env["TMPDIR"] = previous
        return restore

    def request_close(self, process):
        process.send_signal(2)  # SIGINT, the terminal's close request

    def use_proxy_settings(self, proxy, bypass=""):
        # The registry stand-in holds the settings as strings.
        values = {"ProxyEnable": "1", "ProxyServer": proxy, "ProxyOverride": bypass}
        for name, value in values.items():
            self.reg_add("HKCU", INTERNET_SETTINGS, name, value)

        def restore():
            for name in values:
                self.reg_delete_value("HKCU", INTERNET_SETTINGS, name)
        return restore

    def use_system_downloader_proxy(self, proxy):
        # The stand-in for the system downloader, wget, takes its proxy from the environment,
        # which the installer's own transfers ignore.
        for name in ("http_proxy", "https_proxy"):
            self.env[name] = "http://" + proxy

        def restore():
            for name in ("http_proxy", "https_proxy"):
                self.env.pop(name, None)
        return restore

    def sign(self, source, target, signer="codesign"):
        _sign(source, target, signer, ["python3", os.path.join(SOURCE_DIR, "tools", "pki",
                                                                "sign-appended"),
                                       "--openssl", "openssl", "--cert", "{cert}", "--key",
                                       "{key}", "--in", "{source}", "--out", "{target}"])

    def unsign(self, signed, target):
        # The appended signature: the CMS data, its length (8 bytes), the magic.
        with open(signed, "rb") as source:
            data = source.read()
        assert data.endswith(APPENDED_MAGIC)
        (length,) = struct.unpack("<Q", data[-16:-8])
        with open(target, "wb") as out:
            out.write(data[:-16 - length])

    def registry_path(self, root, key, name=None):
        parts = [registry_file_name(part) for part in key.split("\\")]
        if name is not None:
            parts.append("=" + registry_file_name(name))
        return os.path.join(self.env["XDG_CONFIG_HOME"], "quillmere", "registry", ROOTS[root],
                            *parts)

    def reg_query(self, root, key, name, view=32):
        try:
            with open(self.registry_path(root, key, name), "rb") as value:
                return value.read().decode("utf-16-le").split("\0")[0]
        except FileNotFoundError:
            return None

    def reg_add(self, root, key, name, value, view=32):
        os.makedirs(self.registry_path(root, key), exist_ok=True)
        with open(self.registry_path(root, key, name), "wb") as out:
            out.write((value + "\0").encode("utf-16-le"))

    def reg_delete(self, root, key, view=32):
        shutil.rmtree(self.registry_path(root, key), ignore_errors=True)

    def reg_delete_value(self, root, key, name, view=32):
        try:
            os.remove(self.registry_path(root, key, name))
        except FileNotFoundError:
            pass


def registry_file_name(name):
    """The registry stand-in's file name of a key or value name."""
    out = []
    for byte in name.lower().encode("utf-8"):
        char = chr(byte)
        out.append(char if char.isascii() and (char.isalnum() or char in "._-") else "%%%02X" % byte)
    return "".join(out)
