"""Runs the built installer as a user would, natively or under Wine, and reads what it leaves.

The test run passes the build's facts through the environment (set by tests/e2e/CMakeLists.txt):
QM_PLATFORM (the machine class: "native", "windows" for the 32-bit program under Wine's 32-bit
loader, "windows64" for the 64-bit test build under its 64-bit loader), QM_INSTALLER (the program),
QM_HELPERS_DIR (the helper programs), QM_WINEPREFIX (the run's Wine prefix), QM_ARTIFACTS (where
screenshots go).

A test reads as the same steps on every platform: it starts programs, reads the log, the registry
and the windows through its `Machine`, whose class holds what differs between the platforms.

The package's modules, by job: facts (the build's facts), servers (the development back end),
base_machine, native_machine, wine_machines and machines (the platforms), window (the windows on
the X display), testbase (the tests' base and their scripts' main); waiting polls. Every public
name of theirs is a name of the package too, so that a test needs `import harness` alone.
"""

# The standard modules the harness works with, reachable through it (harness.unittest.skipUnless).
import contextlib  # noqa: F401
import fcntl  # noqa: F401
import getpass  # noqa: F401
import json  # noqa: F401
import os  # noqa: F401
import select  # noqa: F401
import shutil  # noqa: F401
import struct  # noqa: F401
import subprocess  # noqa: F401
import sys  # noqa: F401
import tempfile  # noqa: F401
import time  # noqa: F401
import unittest  # noqa: F401

from .facts import (  # noqa: F401
    APPENDED_MAGIC, ARTIFACTS, BUILD_DIR, CLIENT_KEYS, COMPANY, DEMO_SETUP, HELPERS_DIR, HOSTS,
    INSTALLER, PLATFORM, PRODUCT, ROOTS, SOURCE_DIR, SUPPORT_URL, UNINSTALL_KEY, VERSION_KEYS,
    WINEPREFIX, content)
from .servers import (  # noqa: F401
    ENVELOPE_KEYS, ENVIRONMENT_WORDS, DownloadServer, EventsServer, ForwardProxy, events_address,
    host_port, port_lock, read_events, start_backend, stop_backend, write_installer_ini)
from .waiting import wait_for  # noqa: F401
from .base_machine import INTERNET_SETTINGS, BaseMachine, _sign  # noqa: F401
from .native_machine import NativeMachine, registry_file_name  # noqa: F401
from .wine_machines import (  # noqa: F401
    Wine32Machine, Wine64Machine, WineMachine, connection_settings, windows_path)
from .machines import EXE, NO_TAG_REASON, ON_WINE, Machine  # noqa: F401
from .window import (  # noqa: F401
    ProgressDriver, WindowWatcher, click, find_windows, press_keys, screenshot)
from .testbase import (  # noqa: F401
    InstallerTest, TagSplitLoader, is_tag_test, main, messages, needs_tag, only, tag_installer)
