"""Fixtures of the Wine end-to-end tests; vexa_e2e/__init__.py lists them."""

import re
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vexa_e2e import LOGS, OUT, WinePrefix, build_msi, ensure_template, lease_loopback_address, start_xvfb  # noqa: E402


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    screen = start_xvfb(tmp_path_factory.mktemp("xvfb"))
    yield screen
    screen.stop()


@pytest.fixture(scope="session")
def wine_template(display):
    return ensure_template(display)


def _new_prefix(tmp_path_factory, template, display, label):
    root = tmp_path_factory.mktemp(label)
    return WinePrefix.copy_of(template, root / "prefix", display, root / "logs")


@pytest.fixture(scope="module")
def wine(tmp_path_factory, wine_template, display):
    prefix = _new_prefix(tmp_path_factory, wine_template, display, "wine")
    yield prefix
    prefix.remove()


@pytest.fixture
def fresh_wine(tmp_path_factory, wine_template, display):
    prefix = _new_prefix(tmp_path_factory, wine_template, display, "fresh-wine")
    yield prefix
    prefix.remove()


def _built(name: str) -> Path:
    path = OUT / name
    if not path.is_file():
        pytest.skip(f"{path} is not built (scripts/build.sh builds it)")
    return path


@pytest.fixture(scope="session")
def setup_exe():
    return _built("setup.exe")


@pytest.fixture(scope="session")
def vexapack():
    return _built("vexapack")


@pytest.fixture(scope="session")
def product():
    return build_msi()


@pytest.fixture
def loopback():
    lease = lease_loopback_address()
    yield lease
    lease.release()


@pytest.fixture
def e2e_logs(request):
    """A folder kept after the run (build/e2e-logs/TEST) for screenshots and files to look at."""
    folder = LOGS / re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.nodeid)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder
