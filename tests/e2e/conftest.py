"""Fixtures of the Wine end-to-end tests; vexa_e2e/__init__.py lists them."""

import os
import re
import shutil
import sys
import time
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

from vexa_e2e import processes  # noqa: E402
from vexa_e2e import servers as server_programs  # noqa: E402
from vexa_e2e import (LOGS, OUT, PINNED_FAMILY, VER_TEXT, WINDOWS_VERSION, WinePrefix, build_msi,  # noqa: E402
                      ensure_template, lease_loopback_address, start_xvfb)

# The only skips a pass may have: (module, test function, words of the skip's
# reason) -> when it is expected. Any other skip fails its test, so that a
# missing build output, tool or mount cannot pass as "everything passed".
EXPECTED_SKIPS = {
    # `ver` prints a text of its own under each Windows version; the table
    # knows the versions the suite is run with, not every one Wine accepts.
    ("test_testbed.py", "test_windows_version_is_pinned_and_the_setting_reaches_programs", "no known ver text"):
        lambda: WINDOWS_VERSION not in VER_TEXT,
    # Windows 9x has no TLS: in a 9x pass the launcher takes the 9x runtime,
    # whose URL vexapack refuses as https://. A test name of None stands for
    # every test of the module that skips for these words.
    ("test_runtime_tls.py", None, "no https:// on the Windows 9x platform"): lambda: PINNED_FAMILY == "9x",
    ("test_runtime_https.py", None, "no https:// on the Windows 9x platform"): lambda: PINNED_FAMILY == "9x",
    # The launcher gives Windows its texts as UTF-16 on Windows NT only; the
    # 9x family's ANSI texts have a test of their own in the same module.
    ("test_unicode_texts.py", "test_every_script_shows_exactly_on_an_english_system", "Windows NT's"):
        lambda: PINNED_FAMILY == "9x",
    ("test_unicode_texts.py", "test_a_long_japanese_prompt_and_progress_text_make_their_windows_grow",
     "Windows NT's"): lambda: PINNED_FAMILY == "9x",
    # Only root may mount the small tmpfs that plays a full disk.
    ("test_launcher.py", "test_full_disk_is_a_space_error", "cannot mount a tmpfs"):
        lambda: os.geteuid() != 0,
}


def pytest_configure(config):
    # Every helper runs in a session of its own, beyond the signals sent to
    # the run's group: a Ctrl-C, SIGTERM or SIGHUP tears the fixtures down
    # (in the controller and in each worker), and whatever an interrupted
    # teardown left is ended when the process ends.
    processes.stop_on_signals()
    # One log folder a run: the controller names it, its workers inherit it.
    os.environ.setdefault("VEXA_E2E_RUN", time.strftime("%Y%m%d-%H%M%S") + f"-{os.getpid()}")


def pytest_unconfigure(config):
    processes.end_everything()


def _skip_reason(report) -> str:
    longrepr = report.longrepr
    text = longrepr[2] if isinstance(longrepr, tuple) else str(longrepr)
    return text.removeprefix("Skipped: ")


def _expected_skip(item, reason: str) -> bool:
    module = Path(str(item.fspath)).name
    name = getattr(item, "originalname", item.name)
    return any(module == m and n in (None, name) and words in reason and expected()
               for (m, n, words), expected in EXPECTED_SKIPS.items())


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.skipped and not hasattr(report, "wasxfail"):
        reason = _skip_reason(report)
        if not _expected_skip(item, reason):
            report.outcome = "failed"
            report.longrepr = (f"unexpected skip ({reason}); a pass may skip only what EXPECTED_SKIPS in "
                               "tests/e2e/conftest.py lists")


def _worker_number() -> int:
    """0 for a serial run, N for the xdist worker gwN."""
    worker = os.environ.get("PYTEST_XDIST_WORKER", "gw0")
    return int(worker[2:]) if worker[2:].isdigit() else 0


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    screen = start_xvfb(tmp_path_factory.mktemp("xvfb"), offset=_worker_number())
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
    """A folder kept after the run (build/e2e-logs/RUN/TEST) for screenshots and files to look at."""
    folder = LOGS / os.environ["VEXA_E2E_RUN"] / re.sub(r"[^A-Za-z0-9_.-]+", "_", request.node.nodeid)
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
