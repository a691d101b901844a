"""Test runtimes and their log for the runtime, previous-version and resume tests.

    runtime_copy(folder, name, padding=0) -> Path: test_runtime.exe with `padding`
        extra bytes behind it, so that each copy has a size of its own
    runtime_env(prefix, exit_codes="0", **more) -> env for the launcher: the test
        runtime logs to C:\\runtime.log and exits with the listed codes in turn
    runtime_runs(prefix) -> [Run(path, args, folder, size)] in order
    platform: a fixture, imported by the test modules that use it, that runs a
        test in both platform families on the test's prefix (fresh_wine when the
        test takes it, else the module's wine): "nt" (NT_VERSION: the pinned
        version, win10 in a 9x pass) and "9x" (NINE_X_VERSION: the pinned version,
        win98 in an NT pass); it gives the family's runtime keys and restores the
        pinned version afterwards
    pinned_platform() -> Platform of the family the pass pins, with no switch
    skip_https_in_a_nine_x_pass(): the expected skip of an https:// runtime test in a 9x pass
"""

import shutil
from dataclasses import dataclass
from pathlib import Path

import pytest

from vexa_e2e import IDOK, NINE_X_VERSION, NINE_X_VERSIONS, NT_VERSION, PINNED_FAMILY, WINDOWS_VERSION  # noqa: F401
from vexa_e2e.paths import helper

REBOOT_TEXT = ("This system must reboot before the installation can begin. After the reboot the installation will "
               "restart automatically. Do you want to reboot this system?")
INTERNET_TEXT = ("An attempt to install this product from the Internet has failed, possibly due to a missing Internet "
                 "connection or server error. Please check your Internet connection and contact the vendor of this "
                 "product for additional information.")
RUN_ONCE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
# Wine's MSI.DLL reports 4.5.6001.22308.
ABOVE_INSTALLED = "5.0.0.0"
AT_INSTALLED = "4.5.6001.0"



@dataclass
class Platform:
    name: str                 # "nt" or "9x"
    version: str              # what the prefix reports while the test runs

    @property
    def family(self) -> str:
        return "NT" if self.name == "nt" else "9X"

    def key(self, what: str = "") -> str:
        """The runtime key of the family: key() is RuntimeNT, key("File") RuntimeNTFile, key("Size") RuntimeSizeNT."""
        return f"RuntimeSize{self.family}" if what == "Size" else f"Runtime{self.family}{what}"


@pytest.fixture(params=["nt", "9x"])
def platform(request):
    wine = request.getfixturevalue("fresh_wine" if "fresh_wine" in request.fixturenames else "wine")
    chosen = Platform(request.param, NINE_X_VERSION if request.param == "9x" else NT_VERSION)
    wine.set_windows_version(chosen.version)
    yield chosen
    wine.set_windows_version()


# The one reason the https:// runtime tests skip in a Windows 9x pass, taken
# before anything starts: EXPECTED_SKIPS in conftest.py expects it there.
NO_TLS_ON_NINE_X = ("no https:// on the Windows 9x platform: vexapack refuses an https:// Runtime9XUrl "
                    "(Windows 9x has no TLS provider); the NT passes run these tests")


def skip_https_in_a_nine_x_pass():
    if PINNED_FAMILY == "9x":
        pytest.skip(NO_TLS_ON_NINE_X)


def pinned_platform() -> Platform:
    """The family whose runtime the launcher takes in this pass, under the pinned version."""
    return Platform(PINNED_FAMILY, WINDOWS_VERSION)


@dataclass
class Run:
    path: str
    args: str
    folder: str
    size: int


def runtime_copy(folder: Path, name: str, padding: int = 0) -> Path:
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / name
    shutil.copyfile(helper("test_runtime"), target)
    if padding:
        with open(target, "ab") as out:
            out.write(b"\0" * padding)
    return target


def runtime_env(prefix, exit_codes: str = "0", **more) -> dict:
    log = prefix.drive_c / "runtime.log"
    if log.exists():
        log.unlink()
    env = {"VEXA_TEST_RUNTIME_LOG": "C:\\runtime.log", "VEXA_TEST_RUNTIME_EXIT": exit_codes}
    env.update(more)
    return env


def download_env(prefix, library: str) -> dict:
    """runtime_env for a download over `library`: "sockets" takes the system
    internet library away, so the launcher's own engine fetches."""
    return runtime_env(prefix, "0", **({"WINEDLLOVERRIDES": "wininet=d"} if library == "sockets" else {}))


def closed_install_box(prefix, host, env) -> str:
    """Runs host until its Install box shows, closes the box and returns its
    text; the launcher then ends with exit code 0."""
    program = prefix.start(host, env=env)
    try:
        assert prefix.ui.wait("Install", timeout=120), prefix.ui.windows()
        text = prefix.ui.message_text("Install")
        prefix.ui.click("Install", IDOK)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()
    return text


def runtime_runs(prefix) -> list:
    log = prefix.drive_c / "runtime.log"
    if not log.exists():
        return []
    runs = []
    for line in log.read_text(encoding="latin-1").splitlines():
        path, args, folder, size = line.split("|")
        runs.append(Run(path, args, folder, int(size)))
    return runs
