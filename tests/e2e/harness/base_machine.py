"""What the machine of every platform does alike (BaseMachine): starting programs, reading the log,
the demo setup and the demo client; and the operations each platform fills in its own way."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

from .facts import BUILD_DIR, CLIENT_KEYS, COMPANY, HELPERS_DIR, PRODUCT


# The user's Internet settings, where Windows keeps the proxy of the settings page.
INTERNET_SETTINGS = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"


class BaseMachine:
    """The environment one test runs the installer in: the operations every test uses, the same
    on every platform. Each platform is a subclass (NativeMachine, Wine32Machine, Wine64Machine);
    what differs between them lives there, never in a test. `Machine` names the class of this
    test run's build (QM_PLATFORM)."""

    # What the platform is and can do.
    windows = False        # a Windows build (task dialog, registry, kernel objects, urlmon)
    reads_tag = False      # the program reads its download tag (only 32-bit images carry one)
    line_ending = b"\n"    # of the log file
    source_prefix = "src/"  # how the log's lines name their source files
    exe = ""               # the file name ending of programs
    library_suffix = ".so"  # the file name ending of libraries (DLLs)
    # The registry view in which the build's programs, and the shell they call, read the classes
    # (HKCR): their own bitness's. The installer's own keys are in the 32-bit view on every build.
    program_view = 32

    def __init__(self, folder):
        self.folder = folder
        self.env = dict(os.environ)
        # The demo client a run opens closes its window soon.
        self.env["QM_DEMO_CLIENT_SECONDS"] = "1"

    # Programs.

    def command(self, program, *args):
        """The command line that starts `program` with `args` on this platform."""
        return [program] + list(args)

    def start(self, program, *args, cwd=None, **popen):
        # Standard input is no terminal unless a test says otherwise: the POSIX display waits for
        # Enter after an error when it is one.
        popen.setdefault("stdin", subprocess.DEVNULL)
        return subprocess.Popen(self.command(program, *args), cwd=cwd or self.folder,
                                env=self.env, **popen)

    def start_with_name_server_file(self, resolv_conf, program, *args, cwd=None, **popen):
        """Starts `program` as start() does, with the file `resolv_conf` in place of the
        machine's /etc/resolv.conf for it and what it starts (a mount namespace of their own;
        needs the privilege that tests/isolated's network namespace gives)."""
        popen.setdefault("stdin", subprocess.DEVNULL)
        wrapper = ["unshare", "--mount", "--", "sh", "-c",
                   'mount --bind "$0" /etc/resolv.conf && exec "$@"', resolv_conf]
        return subprocess.Popen(wrapper + self.command(program, *args), cwd=cwd or self.folder,
                                env=self.env, **popen)

    def run(self, program, *args, cwd=None, timeout=120, **popen):
        process = self.start(program, *args, cwd=cwd, **popen)
        try:
            process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.communicate()
            raise
        return process.returncode

    def output(self, program, *args, cwd=None, timeout=120):
        """(exit code, standard output, standard error) of a console program run to its end. The
        output goes through files, not pipes: a wineserver started by the program inherits its
        handles and would hold pipes open until it exits, seconds later."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = self.run(program, *args, cwd=cwd, timeout=timeout, stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            return code, out.read().decode("utf-8", "replace"), err.read().decode("utf-8", "replace")

    def helper(self, name):
        return os.path.join(HELPERS_DIR, name + self.exe)

    def prefer_planted_library(self, name):
        """Makes the programs take a library `name` ("version") found beside them before the
        system's own, as Windows does for a DLL that is no KnownDLL (natively the demo setup's
        stand-in always does)."""

    def marker_library(self):
        """The library that leaves "<its file name>.loaded" beside itself when it is loaded
        (tests/helpers/planted_dll_*.cpp)."""
        return os.path.join(HELPERS_DIR, "planted_dll" + self.library_suffix)

    def path(self, path):
        """A host path as the programs of this platform name it."""
        return path

    def wait_idle(self):
        """Waits until every program this machine started has ended."""

    def use_locale(self, locale):
        """Runs the programs in the POSIX locale `locale` ("de_DE", say), from which Wine and the
        POSIX build take the UI language."""
        for name in ("LC_ALL", "LC_MESSAGES"):
            self.env.pop(name, None)
        self.env["LANG"] = locale + ".UTF-8"

    def use_temp_folder(self, folder):
        """Makes `folder` the user's temporary folder for the programs; returns a function that
        restores the usual one."""
        raise NotImplementedError

    def use_temp_variable(self, value):
        """Sets what names the user's temporary folder to `value` as it stands, unusable values
        too (natively TMPDIR, a str whose surrogate escapes become the bytes they stand for; under
        Wine TMP and TEMP in the registry); the harness's own idea of the folder stays. Returns a
        function that restores the usual one."""
        raise NotImplementedError

    def request_close(self, process):
        """Asks the running installer `process` to close, as the user does (its window's Close
        button, or Ctrl-C at the terminal display)."""
        raise NotImplementedError

    def close_error(self, logging, timeout):
        """Once a failing run shows its error, closes it as the user would, where the program
        waits for that (a window); `logging`: whether the run writes its log. Natively the run
        prints the failure and goes on at once: nothing to do."""

    def logged_error(self):
        """Whether the run's log holds its error line yet."""
        try:
            return b"ERROR" in self.log_bytes()
        except FileNotFoundError:
            return False

    # The window (Windows platforms only).

    def probe(self, *args):
        raise unittest.SkipTest("no window probe on this platform")

    def window_state(self, target):
        """The probe's state of the window `target` (a title, or "#HANDLE"); None when absent. Its
        texts come without the right-to-left marks that lines of a right-to-left language carry,
        and a text of several lines (the status with the download's detail line under it, an error
        with its code) also gives each of its paragraphs and lines as texts of their own."""
        state = self.probe("state", target)
        if not state.get("found", True):
            return None
        texts = [text.replace("\u200f", "") for text in state.get("texts", [])]
        parts = []
        for text in texts:
            for part in text.split("\n\n") + text.split("\n"):
                if part and part not in texts and part not in parts:
                    parts.append(part)
        state["texts"] = texts + parts
        for child in state.get("children", []):
            child["text"] = child["text"].replace("\u200f", "")
        return state

    def photograph(self, state, path):
        """Saves the window of a probe `state` (frame and all) from the X display as the PNG
        `path`."""
        left, top, right, bottom = state["rect"]
        subprocess.run(["import", "-window", "root", "-crop",
                        "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", path],
                       check=False, capture_output=True)

    @classmethod
    def make_prefix(cls, prefix):
        """Makes a fresh Wine prefix at `prefix` for this platform's programs (nothing to make
        natively)."""

    # Signatures in the build's own format.

    def pad_signed(self, path, size, scratch, fill=os.urandom):
        """Pads the signed program at `path` to at least `size` bytes with `fill(n)` and signs it
        again in place, through an unsigned copy at `scratch`; a program that large already is
        left as it is."""
        if os.path.getsize(path) >= size:
            return
        self.unsign(path, scratch)
        with open(scratch, "ab") as padded:
            padded.write(fill(max(0, size - os.path.getsize(scratch))))
        self.sign(scratch, path)

    def sign(self, source, target, signer="codesign"):
        """Signs the program `source` as `target` with the development PKI's `signer`."""
        raise NotImplementedError

    def unsign(self, signed, target):
        """Writes the program `signed` without its signature to `target`."""
        raise NotImplementedError

    # The log.

    def log_folder(self):
        return os.path.join(self.local_app_data, COMPANY, PRODUCT)

    def kept_download_folder(self):
        """Where the installer keeps an incomplete setup download for a later run."""
        return os.path.join(self.local_app_data, COMPANY, "QuillmereInstaller", "Download")

    def events_journal_folder(self):
        """Where the installer journals its events until the events server has them."""
        return os.path.join(self.local_app_data, COMPANY, "QuillmereInstaller", "Events")

    def journal_entries(self):
        """The names in the events journal, oldest first; [] without a journal."""
        try:
            return sorted(os.listdir(self.events_journal_folder()))
        except FileNotFoundError:
            return []

    def forget_events_journal(self):
        shutil.rmtree(self.events_journal_folder(), ignore_errors=True)

    def log_bytes(self, path=None):
        with open(path or os.path.join(self.log_folder(), "installer.log"), "rb") as log:
            return log.read()

    def log_lines(self, path=None):
        """The lines of the log (at `path`, or in its usual place) without their line ends, which
        must be CR LF under Windows and LF natively."""
        data = self.log_bytes(path)
        assert data.endswith(self.line_ending), data[-40:]
        lines = data[: -len(self.line_ending)].split(self.line_ending)
        assert not any(b"\n" in line or b"\r" in line for line in lines), data
        return [line.decode("utf-8") for line in lines]

    def forget_log(self):
        shutil.rmtree(self.log_folder(), ignore_errors=True)

    # The demo setup and the demo client.

    def client_folder(self):
        """Where the demo setup installs the demo client."""
        return os.path.join(self.program_files, COMPANY, "Quillmere Client")

    def setup_options(self, **options):
        """How the next runs of the demo setup behave (tools/demo_setup/DemoSetup.h): exit_code,
        second_exit_code, install, progress_steps, step_ms; read from the temporary folder."""
        with open(os.path.join(self.temp, "QuillmereLoginSetup.options"), "w") as out:
            json.dump(options, out)

    def setup_runs(self):
        """The argument lines of the demo setup's runs so far."""
        try:
            with open(os.path.join(self.temp, "QuillmereLoginSetup.runs")) as runs:
                return runs.read().splitlines()
        except FileNotFoundError:
            return []

    def setup_folders(self):
        """Per run of the demo setup so far, the folder it started in and its own folder:
        [{"current": ..., "program": ...}]."""
        try:
            with open(os.path.join(self.temp, "QuillmereLoginSetup.folders"),
                      encoding="utf-8") as folders:
                return [json.loads(line) for line in folders.read().splitlines()]
        except FileNotFoundError:
            return []

    def client_launches(self):
        """The URLs the demo client was opened with so far."""
        try:
            with open(os.path.join(self.client_folder(), "qmclient-launches.txt"),
                      encoding="utf-8") as launches:
                return launches.read().splitlines()
        except FileNotFoundError:
            return []

    def temp_entries(self):
        """The names in the temporary folder, but for the demo setup's options and records of its
        runs (which the tests put there)."""
        return sorted(set(os.listdir(self.temp)) - {"QuillmereLoginSetup.options",
                                                     "QuillmereLoginSetup.runs",
                                                     "QuillmereLoginSetup.folders"})

    def forget_client(self):
        """Removes what a demo setup installed and what a run left in the temporary folder."""
        # The URL scheme is registered in both views (tools/demo_setup).
        self.reg_delete_keys([key.split("\\", 1) + [view]
                              for key in CLIENT_KEYS for view in (32, 64)])
        # Natively the client installs beside the installer's own folder, whose events journal
        # is no part of the client (a test forgets it with forget_events_journal).
        installed = os.path.join(self.program_files, COMPANY)
        for name in (os.listdir(installed) if os.path.isdir(installed) else []):
            path = os.path.join(installed, name)
            if name == "QuillmereInstaller":
                continue
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            else:
                os.remove(path)
        # A setup download that a run left incomplete, which the next would continue.
        shutil.rmtree(self.kept_download_folder(), ignore_errors=True)
        for name in ("QuillmereLoginSetup.exe", "QuillmereLoginSetup.options",
                     "QuillmereLoginSetup.runs", "QuillmereLoginSetup.folders",
                     "clientversioninfo.json", "clientversioninfo.json.sig"):
            try:
                os.remove(os.path.join(self.temp, name))
            except FileNotFoundError:
                pass

    # The network settings of the user.

    def use_proxy_settings(self, proxy, bypass=""):
        """Makes `proxy` the user's proxy in the system's settings, as the settings page of
        Windows writes it: "host:port" for every scheme, or per scheme "http=host:port;https=
        host:port"; `bypass` is the list of hosts reached directly ("<local>;*.example"; ";"
        between entries). Returns a function that restores settings without a proxy."""
        raise NotImplementedError

    def use_system_downloader_proxy(self, proxy):
        """Gives the system downloader alone ("host:port") a proxy that the user's proxy settings
        do not name, as a proxy found by automatic configuration is on Windows. Returns a function
        that takes it away."""
        raise NotImplementedError

    # The registry, in the view the installer uses (on 64-bit Windows the 32-bit one).

    def reg_query(self, root, key, name, view=32):
        """A string value ("" for a key's default value), or None when the key or value is
        missing. `view` 64 reads the 64-bit view of a 64-bit Windows."""
        raise NotImplementedError

    def reg_add(self, root, key, name, value, view=32):
        raise NotImplementedError

    def reg_delete(self, root, key, view=32):
        raise NotImplementedError

    def reg_delete_keys(self, keys):
        """Deletes each key of `keys`, a list of [root, key, view], missing ones included."""
        for root, key, view in keys:
            self.reg_delete(root, key, view)

    def reg_delete_value(self, root, key, name, view=32):
        raise NotImplementedError

    def installation_id(self):
        """The installation identifier the installer reports: the first non-empty
        "InstallationId" of the client's main key (HKLM, HKCU), then of its legacy key; "" when
        none is stored."""
        for key in ("SOFTWARE\\Quillworks\\QuillmereClient\\MainApp",
                    "SOFTWARE\\Quillworks\\ZellClient\\MainApp"):
            for root in ("HKLM", "HKCU"):
                value = self.reg_query(root, key, "InstallationId")
                if value:
                    return value
        return ""


def _sign(source, target, signer, command):
    """Runs a signing `command` (with {cert}, {key}, {source}, {target} placeholders) for the
    development PKI's `signer`, writing `target` only once the signature is complete."""
    pki = os.path.join(BUILD_DIR, "pki")
    signing = target + ".signing"  # osslsigncode writes no existing file
    values = {"cert": os.path.join(pki, signer + ".crt.pem"),
              "key": os.path.join(pki, signer + ".private.pem"), "source": source,
              "target": signing}
    subprocess.run([part.format(**values) for part in command], check=True, capture_output=True)
    os.replace(signing, target)
