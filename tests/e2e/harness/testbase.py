"""The base of the end-to-end tests (InstallerTest), the mark of the tests whose subject is the
download tag, and the scripts' main, which runs either those tests or the others."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from .facts import DEMO_SETUP, INSTALLER, content
from .machines import NO_TAG_REASON, Machine
from .servers import DownloadServer


def messages(lines):
    """The installer's log lines without their time and source (what the run said, in order)."""
    return [re.sub(r"^\S+ \S+ \([^)]*\) ", "", line) for line in lines]


def needs_tag(test):
    """Marks a test (function or class) whose subject is the download tag: it is skipped where the
    build reads no tag, and it runs in the script's --tag-tests run only (see main)."""
    test = unittest.skipUnless(Machine.reads_tag, NO_TAG_REASON)(test)
    test.needs_tag = True
    return test


def tag_installer(machine, target, injection="inj-demo-42", appended=False, game="123",
                  locale="deu_deu"):
    """Writes to `target` a copy of the signed installer tagged for a campaign: `game` (123) in
    `locale` (the German one), an analytics client id and the injection id `injection`
    (tools/qmtag). The tag goes into a certificate added to the signature (qmtag's default form),
    or after the signature with `appended`. Returns (exit code, standard error) of the tool. Where
    the build reads no tag (Machine.reads_tag), the copy is the program as built, untagged."""
    os.makedirs(os.path.dirname(target), exist_ok=True)
    if not machine.reads_tag:
        shutil.copy(INSTALLER, target)  # with its mode: natively the program must stay executable
        return 0, ""
    form = ["--appended"] if appended else []
    code, _, err = machine.output(
        os.environ["QM_QMTAG"], "set", *form, "--game", game, "--locale", locale,
        "--client-id", "GA1.2.1234567890.1700000000", "--injection", injection, INSTALLER, target)
    return code, err


class InstallerTest(unittest.TestCase):
    """A test with a folder and a Machine of its own, and the development download server on the
    build's download host, serving every channel's version document and the demo setup from the
    test's own content folder (`self.content`, `self.downloads`)."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="qm-e2e-")
        # Cleanups, unlike tearDown, also run when a subclass's setUp fails: a download server
        # left running would hold the test's port and ctest's output pipe.
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        self.machine = Machine(self.folder)
        self.machine.forget_log()
        self.machine.forget_client()
        # Events an earlier test could not deliver would reach this test's events server late.
        self.machine.forget_events_journal()
        self.content = os.path.join(self.folder, "content")
        content.make_content(self.content, DEMO_SETUP)
        self.downloads = DownloadServer(self.content).__enter__()
        self.addCleanup(self.downloads.__exit__, None, None, None)

    def tearDown(self):
        self.machine.wait_idle()

    def run_afresh(self, cwd, fails=False):
        """One run in `cwd` (which holds "log.conf") that finds the client not installed and no
        earlier log (a run that `fails` has its error window closed); returns the log's
        messages."""
        self.machine.forget_client()
        self.machine.forget_log()
        run = self.run_failing_installer if fails else self.run_installer
        self.assertEqual(run(cwd=cwd), 0)
        return messages(self.machine.log_lines())

    def pad_served_setup(self, size):
        """Pads the demo setup that the download server serves to at least `size` bytes with
        random bytes and signs it again (a larger setup, as a sanitizer build's, stays as it is);
        returns its path."""
        served = os.path.join(self.content, "zell", "final-ms3", "QuillmereLoginSetup.exe")
        self.machine.pad_signed(served, size, os.path.join(self.folder, "unsigned"))
        return served

    def run_installer(self, cwd=None, program=INSTALLER, timeout=120, **popen):
        return self.machine.run(program, cwd=cwd, timeout=timeout, **popen)

    def run_failing_installer(self, cwd=None, program=INSTALLER, timeout=120):
        """Runs the installer through a run that fails: under Wine it shows the failure in its
        window and waits for the user, who closes it here once the error icon shows; natively it
        prints the failure and goes on at once. Returns the exit code."""
        logging = os.path.exists(os.path.join(cwd or self.folder, "log.conf"))
        if logging:
            # The window is closed once the log holds the error: an earlier run's must not count.
            self.machine.forget_log()
        process = self.machine.start(program, cwd=cwd, stdin=subprocess.DEVNULL)
        try:
            self.machine.close_error(logging, timeout)
            return process.wait(timeout=timeout)
        except BaseException:
            # A run left behind would hold the single-instance lock for the next test.
            process.kill()
            process.wait()
            raise

    def tagged_installer(self, injection="inj-demo-42", game="123", locale="deu_deu",
                         appended=False):
        """A tagged copy of the installer in the test's folder (see tag_installer; untagged where
        the build reads no tag)."""
        program = os.path.join(self.folder, "tagged", os.path.basename(INSTALLER))
        code, err = tag_installer(self.machine, program, injection, appended, game, locale)
        self.assertEqual(code, 0, err)
        return program

    def with_log_marker(self, folder=None):
        """Puts "log.conf" into `folder` (the test's folder by default) and returns the folder."""
        folder = folder or self.folder
        open(os.path.join(folder, "log.conf"), "w").close()
        return folder


def is_tag_test(test):
    """Whether `test` (a TestCase instance) or its class is marked by needs_tag."""
    method = getattr(test, getattr(test, "_testMethodName", ""), None)
    return getattr(type(test), "needs_tag", False) or getattr(method, "needs_tag", False)


def only(suite, tag_tests):
    """The tests of `suite` that are (tag_tests) or are not marked by needs_tag."""
    kept = unittest.TestSuite()
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            kept.addTest(only(test, tag_tests))
        elif is_tag_test(test) == tag_tests:
            kept.addTest(test)
    return kept


class TagSplitLoader(unittest.TestLoader):
    """Loads either the tests whose subject is the download tag or all the others."""

    def __init__(self, tag_tests):
        super().__init__()
        self.tag_tests = tag_tests

    def loadTestsFromModule(self, module, *args, **kwargs):
        return only(super().loadTestsFromModule(module, *args, **kwargs), self.tag_tests)

    def loadTestsFromNames(self, names, module=None):
        return only(super().loadTestsFromNames(names, module), self.tag_tests)


def main():
    """Runs the script's tests. A plain run leaves out the tests marked by needs_tag; with
    --tag-tests only those run, and when every one of them was skipped (the build reads no tag)
    the exit code is 77, which ctest reports as a skipped test (SKIP_RETURN_CODE)."""
    tag_tests = "--tag-tests" in sys.argv[1:]
    argv = [arg for arg in sys.argv if arg != "--tag-tests"]
    result = unittest.main(argv=argv, verbosity=2, exit=False,
                           testLoader=TagSplitLoader(tag_tests)).result
    if not result.wasSuccessful():
        sys.exit(1)
    if tag_tests and result.testsRun == len(result.skipped):
        print("every test was skipped: " + NO_TAG_REASON if not Machine.reads_tag else
              "no test was run")
        sys.exit(77 if result.testsRun else 1)
    sys.exit(0)
