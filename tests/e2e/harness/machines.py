"""The machine class of this test run's build (QM_PLATFORM), and what follows from it for the
tests."""

from .facts import PLATFORM
from .native_machine import NativeMachine
from .wine_machines import Wine32Machine, Wine64Machine


# The machine class of this test run's build.
Machine = {"native": NativeMachine, "windows": Wine32Machine,
           "windows64": Wine64Machine}[PLATFORM]
# Whether the build is a Windows one (tests that check a Windows matter: the task dialog, kernel
# objects, Windows' own downloader).
ON_WINE = Machine.windows
EXE = Machine.exe
# Why a test whose subject is the download tag cannot run with this build.
NO_TAG_REASON = ("a 64-bit image carries no download tag: the tag reader stops at machine "
                 "0x8664 and qmtag refuses 64-bit images" if PLATFORM == "windows64"
                 else "the native program is no PE file and carries no download tag")
