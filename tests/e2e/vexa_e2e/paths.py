"""Where the harness finds the build and keeps its caches."""

import os
from pathlib import Path

REPO = Path(__file__).resolve().parents[3]


def _setting(name: str, default: Path) -> Path:
    """A folder from the environment; relative paths are taken from the repository root."""
    value = os.environ.get(name)
    return REPO / value if value else default


OUT = _setting("VEXA_OUT", REPO / "out")
HELPERS = OUT / "test-helpers"
# Shared by every test run (and every xdist worker): the booted template
# prefix and the built test MSIs. Safe to delete at any time.
CACHE = _setting("VEXA_E2E_CACHE", REPO / "build" / "e2e-cache")
# Files a test keeps for people to look at (screenshots), one folder a test.
LOGS = _setting("VEXA_E2E_LOGS", REPO / "build" / "e2e-logs")


def helper(name: str) -> Path:
    """Path of a Win32 test helper, out/test-helpers/NAME.exe."""
    path = HELPERS / f"{name}.exe"
    if not path.is_file():
        raise FileNotFoundError(f"{path} is missing: run scripts/build.sh (it installs the test helpers)")
    return path
