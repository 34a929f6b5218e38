"""The build's facts, which the test run passes through the environment (tests/e2e/CMakeLists.txt)
and which are read once, at import; and the names of what the installer and the demo setup leave
in the registry."""

import os
import sys
import tempfile

PLATFORM = os.environ.get("QM_PLATFORM", "native")
INSTALLER = os.environ.get("QM_INSTALLER", "")
HELPERS_DIR = os.environ.get("QM_HELPERS_DIR", "")
WINEPREFIX = os.environ.get("QM_WINEPREFIX", "")
ARTIFACTS = os.environ.get("QM_ARTIFACTS", tempfile.gettempdir())
SOURCE_DIR = os.environ.get("QM_SOURCE_DIR", "")
sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "backend"))
import content  # noqa: E402  (the download server's files, tools/backend/content.py)
DEMO_SETUP = os.environ.get("QM_DEMO_SETUP", "")

COMPANY, PRODUCT = "Quillworks", "QuillmereClient"
ROOTS = {"HKLM": "HKEY_LOCAL_MACHINE", "HKCU": "HKEY_CURRENT_USER"}
UNINSTALL_KEY = ("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                 "{5e1f0c3a-9b7d-4c2e-8a61-3f4d2b9c7e05}_is1")
# What the demo setup writes into the registry.
CLIENT_KEYS = [UNINSTALL_KEY, "HKCU\\Software\\Classes\\qmclient",
               "HKLM\\Software\\Classes\\qmclient"]
# The signature a native setup carries at its end: the CMS signature, its length (8 bytes), the
# magic (tools/pki/sign-appended).
APPENDED_MAGIC = b"QMCMSSIG"


# The build's back-end hosts (host or host:port), as CMake configured them.
HOSTS = {name: os.environ.get("QM_" + name, "") for name in (
    "EVENTS_HOST_DEV", "EVENTS_HOST_INTEGRATION", "EVENTS_HOST_SANDBOX", "EVENTS_HOST_PRODUCTION",
    "UPDATE_HOST_INTEGRATION", "DOWNLOAD_HOST")}
BUILD_DIR = os.environ.get("QM_BUILD_DIR", "")
# The development keys of the version document's signature (tools/pki/make-dev-pki): the build
# pins the first two; the back end signs with the first; no build pins the foreign one.
VERSION_KEYS = [os.path.join(BUILD_DIR, "pki", "version-%s.private.pem" % name)
                for name in ("1", "2", "foreign")]
content.SIGNING_KEYS = VERSION_KEYS[:1]
# The address behind the "Support" link of the texts, as the build has it.
SUPPORT_URL = os.environ.get("QM_SUPPORT_URL", "")
