"""Fixtures of the Wine end-to-end tests; vexa_e2e/__init__.py lists them."""

import re
import shutil
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vexa_e2e import servers as server_programs  # noqa: E402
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


class Servers:
    """Starts test servers, each on a loopback address of its own; all stop at the test's end."""

    def __init__(self, folder):
        self.folder = folder
        self._started = []

    def _lease(self, label):
        lease = lease_loopback_address()
        self._started.append(lease)
        return lease.address, self.folder / f"{label}-{lease.address}"

    def _keep(self, server):
        self._started.append(server)
        return server

    def replay(self, reply: bytes):
        address, _ = self._lease("replay")
        return self._keep(server_programs.ReplayServer(address, reply))

    def nginx(self, root, server_config=""):
        address, folder = self._lease("nginx")
        return self._keep(server_programs.start_nginx(address, root, folder, server_config=server_config))

    def tinyproxy(self, basic_auth=None):
        address, folder = self._lease("tinyproxy")
        return self._keep(server_programs.start_tinyproxy(address, folder, basic_auth=basic_auth))

    def danted(self):
        address, folder = self._lease("danted")
        return self._keep(server_programs.start_danted(address, folder))

    def stop_all(self):
        for item in reversed(self._started):
            (item.release if hasattr(item, "release") else item.stop)()


@pytest.fixture
def servers(tmp_path):
    started = Servers(tmp_path / "servers")
    yield started
    started.stop_all()
