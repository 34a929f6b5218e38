"""The Windows builds' machines under Wine, in the test run's prefix: the shipped 32-bit program
under the 32-bit loader and the 64-bit test build under the 64-bit one."""

import getpass
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time

from .base_machine import INTERNET_SETTINGS, BaseMachine, _sign
from .facts import COMPANY, SOURCE_DIR, WINEPREFIX
from .waiting import wait_for


def connection_settings(proxy, bypass):
    """The connection settings record ("DefaultConnectionSettings") of a manual proxy without
    automatic configuration: version 0x46, a change counter, the flags (direct | proxy), then the
    proxy, the bypass list and the (empty) configuration script address, each as a length and its
    bytes."""
    def text(value):
        data = value.encode("ascii")
        return struct.pack("<I", len(data)) + data
    return (struct.pack("<III", 0x46, 1, 0x01 | 0x02) + text(proxy) + text(bypass) + text("")
            + bytes(32))


def windows_path(path):
    """A Unix path as Wine's programs see it, on drive Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class WineMachine(BaseMachine):
    """A Windows build under Wine, in the test run's prefix (QM_WINEPREFIX), which the Wine tests
    share one at a time (ctest's resource lock): they clear the state they look at before they
    start. The prefix is a 64-bit one (tests/wine/make-prefix)."""

    windows = True
    line_ending = b"\r\n"
    source_prefix = "src\\"
    exe = ".exe"
    library_suffix = ".dll"
    loader = None          # Wine's loader for this build's programs
    program_files_name = None  # where a setup of this build installs, in drive C:
    objdump = None         # lists the imports of this build's programs
    prefix_options = []    # of tests/wine/make-prefix
    # The program's image: what `file` says of it, its COFF machine and optional header magic.
    image = None

    def __init__(self, folder):
        super().__init__(folder)
        self.env.update(WINEPREFIX=WINEPREFIX, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        user = getpass.getuser()
        self.drive_c = os.path.join(WINEPREFIX, "drive_c")
        self.local_app_data = os.path.join(self.drive_c, "users", user, "AppData", "Local")
        self.temp = os.path.join(self.drive_c, "users", user, "Temp")
        self.program_files = os.path.join(self.drive_c, self.program_files_name)

    def command(self, program, *args):
        return [self.loader, program] + list(args)

    def path(self, path):
        return windows_path(path)

    @classmethod
    def make_prefix(cls, prefix):
        subprocess.run([os.path.join(SOURCE_DIR, "tests", "wine", "make-prefix"), prefix]
                       + cls.prefix_options, check=True)

    def wine(self, *args, check=False):
        """Runs one of Wine's own programs ("reg", "cmd", ...) of this build's bitness; returns
        the completed process with its text output."""
        return subprocess.run([self.loader] + list(args), env=self.env, capture_output=True,
                              text=True, errors="replace", check=check)

    def wait_idle(self):
        """Waits until every Wine process of the prefix has ended."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=90)
        except subprocess.TimeoutExpired:
            # A program that hangs must not hang every later test with it.
            subprocess.run(["wineserver", "-k"], env=self.env, check=False)
            raise

    def use_temp_folder(self, folder):
        # Wine takes the user's temporary folder from the registry, not from the environment.
        previous = self.temp
        for name in ("TEMP", "TMP"):
            self.reg_add("HKCU", "Environment", name, windows_path(folder))
        self.temp = folder

        def restore():
            for name in ("TEMP", "TMP"):
                self.reg_add("HKCU", "Environment", name,
                             "C:\\users\\%s\\Temp" % getpass.getuser())
            self.temp = previous
        return restore

    def use_temp_variable(self, value):
        for name in ("TEMP", "TMP"):
            self.reg_add("HKCU", "Environment", name, value)

        def restore():
            for name in ("TEMP", "TMP"):
                self.reg_add("HKCU", "Environment", name,
                             "C:\\users\\%s\\Temp" % getpass.getuser())
        return restore

    def request_close(self, process):
        state = self.window_state("Quillmere Installer")
        self.probe("post", "#%d" % state["handle"], "16", "0", "0")  # WM_CLOSE

    def close_error(self, logging, timeout):
        if logging:
            # The log tells when the error is shown without asking the window, whose thread may
            # be slow to answer while the run ends.
            wait_for(self.logged_error, timeout=timeout)
            time.sleep(1)
            self.probe("post", "Quillmere Installer", "16", "0", "0")  # WM_CLOSE
            return

        def error_window():
            state = self.window_state("Quillmere Installer")
            return state if state and state.get("icon") == "error" else None
        state = wait_for(error_window, timeout=timeout)
        if state:
            self.probe("post", "#%d" % state["handle"], "16", "0", "0")  # WM_CLOSE

    def probe(self, *args):
        """The answer of the window probe (tests/helpers/window_probe_win.cpp), a JSON object;
        {"found": False} when the window is not there."""
        # The answer goes through a file, as in output(): when the probe is the Wine process that
        # starts the wineserver (the installer and the probe start together, with none running),
        # the server inherits its standard output and would hold a pipe open until every program
        # of the prefix has ended, the installer waiting for its window to be closed included.
        with tempfile.TemporaryFile() as out:
            subprocess.run(self.command(self.helper("window_probe"), *args), env=self.env,
                           stdout=out, stderr=subprocess.DEVNULL, timeout=120)
            out.seek(0)
            text = out.read().decode("utf-8").strip()
        return json.loads(text.splitlines()[-1]) if text else {}

    def sign(self, source, target, signer="codesign"):
        _sign(source, target, signer, ["osslsigncode", "sign", "-h", "sha256", "-certs", "{cert}",
                                       "-key", "{key}", "-n", "Quillmere Login Setup", "-in",
                                       "{source}", "-out", "{target}"])

    def unsign(self, signed, target):
        subprocess.run(["osslsigncode", "remove-signature", "-in", signed, "-out", target],
                       check=True, capture_output=True)

    def forget_client(self):
        super().forget_client()
        # A setup of the other bitness installs into the other folder.
        for name in ("Program Files", "Program Files (x86)"):
            shutil.rmtree(os.path.join(self.drive_c, name, COMPANY), ignore_errors=True)

    def reg_query(self, root, key, name, view=32):
        value = ["/ve"] if name == "" else ["/v", name]
        out = self.wine("reg", "query", root + "\\" + key, *value, "/reg:%d" % view)
        for line in out.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if name == "" and len(parts) >= 2 and parts[1].startswith("REG_") \
                    and parts[0].startswith("("):
                return parts[2] if len(parts) == 3 else ""
            if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
                return parts[2] if len(parts) == 3 else ""
        return None

    def reg_add(self, root, key, name, value, view=32):
        target = ["/ve"] if name == "" else ["/v", name]
        self.wine("reg", "add", root + "\\" + key, *target, "/d", value, "/f", "/reg:%d" % view,
                  check=True)

    def reg_delete(self, root, key, view=32):
        self.wine("reg", "delete", root + "\\" + key, "/f", "/reg:%d" % view)

    def reg_delete_keys(self, keys):
        # One program start for all: each start of a Wine program with none of the prefix's
        # running also starts the prefix's services, some forty seconds under emulation, and
        # cmd keeps them up for the reg commands it starts. Keys carry no spaces or "&".
        commands = []
        for root, key, view in keys:
            commands += ["&", "reg", "delete", root + "\\" + key, "/f", "/reg:%d" % view]
        self.wine("cmd", "/c", *commands[1:])

    def reg_delete_value(self, root, key, name, view=32):
        self.wine("reg", "delete", root + "\\" + key, "/v", name, "/f", "/reg:%d" % view)

    def prefer_planted_library(self, name):
        # Wine prefers its builtin DLLs; native first, a planted DLL of that name is found.
        self.env["WINEDLLOVERRIDES"] += ";%s=n,b" % name

    # The per-user proxy values of the settings page (HKCU\Software is one key in both views).
    PROXY_VALUES = ("ProxyEnable", "ProxyServer", "ProxyOverride")

    def use_proxy_settings(self, proxy, bypass=""):
        # WinHTTP's reading of the user's settings (WinHttpGetIEProxyConfigForCurrentUser) takes
        # them from the connection settings record; the settings page writes the same beside it
        # as values, which Wine's WinINet reads.
        self.wine("reg", "add", "HKCU\\" + INTERNET_SETTINGS + "\\Connections", "/v",
                  "DefaultConnectionSettings", "/t", "REG_BINARY", "/d",
                  connection_settings(proxy, bypass).hex(), "/f", check=True)
        self.set_wininet_proxy(proxy, bypass)

        def restore():
            self.reg_delete_value("HKCU", INTERNET_SETTINGS + "\\Connections",
                                  "DefaultConnectionSettings")
            for name in self.PROXY_VALUES:
                self.reg_delete_value("HKCU", INTERNET_SETTINGS, name)
        return restore

    def use_system_downloader_proxy(self, proxy):
        # Wine's WinINet (under urlmon's downloader) reads the proxy from the values alone, its
        # WinHTTP from the connection settings record alone: values without a record are a proxy
        # of the system downloader only.
        self.set_wininet_proxy(proxy, "")

        def restore():
            for name in self.PROXY_VALUES:
                self.reg_delete_value("HKCU", INTERNET_SETTINGS, name)
        return restore

    def set_wininet_proxy(self, proxy, bypass):
        self.wine("reg", "add", "HKCU\\" + INTERNET_SETTINGS, "/v", "ProxyEnable", "/t",
                  "REG_DWORD", "/d", "1", "/f", check=True)
        self.reg_add("HKCU", INTERNET_SETTINGS, "ProxyServer", proxy)
        self.reg_add("HKCU", INTERNET_SETTINGS, "ProxyOverride", bypass)


class Wine32Machine(WineMachine):
    """The shipped 32-bit program under Wine's 32-bit loader, as on 64-bit Windows: the registry's
    32-bit view is the redirected one, a 32-bit setup installs under "Program Files (x86)"."""

    reads_tag = True
    loader = "/usr/lib/wine/wine"
    program_files_name = "Program Files (x86)"
    objdump = "i686-w64-mingw32-objdump"
    image = ("PE32 executable (GUI) Intel 80386", 0x014C, 0x10B)


class Wine64Machine(WineMachine):
    """The 64-bit test build under Wine's 64-bit loader (for machines that run no 32-bit code).
    The same code as the shipped program but for one thing: a 64-bit image carries no download
    tag (the tag reader stops at machine 0x8664, and qmtag refuses such images)."""

    loader = "/usr/lib/wine/wine64"
    prefix_options = ["--wine64"]
    program_view = 64
    program_files_name = "Program Files"
    objdump = "x86_64-w64-mingw32-objdump"
    image = ("PE32+ executable (GUI) x86-64", 0x8664, 0x20B)
