"""Private Wine prefixes: one booted template per kind of prefix (architecture and
Windows version, chosen by the environment), a copy of it per test module.

Wine's helper processes (wineserver, services, the desktop) inherit the
standard output and error of the first wine program and keep them open, so
nothing here reads a wine program through a pipe: every command writes to
files in the prefix's log folder, read back after the program has ended.
"""

import fcntl
import itertools
import os
import shutil
import signal
import subprocess
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path, PureWindowsPath

from . import processes, registry
from .paths import CACHE

# No Gecko or Mono installer prompts when a prefix boots.
BASE_DLL_OVERRIDES = "mscoree,mshtml="
# Bump when the template's recipe changes, so stale caches are not reused.
TEMPLATE_RECIPE = "3"
BOOT_TIMEOUT = 300

# The kind of prefix every test runs in. The suite is meant to pass in each
# architecture with each of the versions we support (win95, win98 and winme
# are the Windows 9x platform); other names Wine knows are accepted for
# exploring.
WINE_ARCHES = ("win64", "win32")
SUPPORTED_WINDOWS_VERSIONS = ("win10", "win7", "winxp", "nt40", "win95", "win98", "winme")
OTHER_WINDOWS_VERSIONS = ("win11", "win81", "win8", "win2008r2", "win2008", "vista", "win2003", "winxp64",
                          "win2k")


def _chosen(variable: str, default: str, allowed) -> str:
    value = os.environ.get(variable) or default
    if value not in allowed:
        raise ValueError(f"{variable}={value!r}: expected one of {', '.join(allowed)}")
    return value


# VEXA_WINE_ARCH: win64 (a 64-bit prefix, where the launcher runs under WoW64)
# or win32 (a 32-bit prefix: no "Program Files (x86)", one registry view).
WINE_ARCH = _chosen("VEXA_WINE_ARCH", "win64", WINE_ARCHES)
# VEXA_WINE_VERSION: the Windows version the template pins, so no test
# depends on Wine's own default (win7 in Wine 8).
WINDOWS_VERSION = _chosen("VEXA_WINE_VERSION", "win10", SUPPORTED_WINDOWS_VERSIONS + OTHER_WINDOWS_VERSIONS)

# The launcher takes a Windows 9x runtime and its rules under these versions.
NINE_X_VERSIONS = ("win95", "win98", "winme")
# The version a test switches to for the other family follows the pin, so a
# win95 or winme pass tests that version and is not a second win98 pass:
# a test of the 9x family runs under the pinned 9x version (win98 in an NT
# pass), one of the NT family under the pinned NT version (win10 in a 9x pass).
PINNED_FAMILY = "9x" if WINDOWS_VERSION in NINE_X_VERSIONS else "nt"
NINE_X_VERSION = WINDOWS_VERSION if PINNED_FAMILY == "9x" else "win98"
NT_VERSION = WINDOWS_VERSION if PINNED_FAMILY == "nt" else "win10"

# What `cmd /c ver` prints under each version, as Wine 8 reports it (9x
# builds carry the version in their high word). A version missing here
# (win11, which Wine 8 reports as win7, and those not measured) cannot be
# told from its output.
VER_TEXT = {
    "win10": "Windows 10.0.", "win81": "Windows 6.3.", "win8": "Windows 6.2.",
    "win7": "Windows 6.1.", "win2008": "Windows 6.0.", "vista": "Windows 6.0.", "win2003": "Windows 5.2.",
    "winxp": "Windows 5.1.", "win2k": "Windows 5.0.", "nt40": "Windows 4.0.1381",
    "winme": "Windows 4.90.", "win98": "Windows 4.10.", "win95": "Windows 4.0.67109814",
}


class WineTimeout(AssertionError):
    pass


@dataclass
class Completed:
    returncode: int
    stdout: str
    stderr: str


def _merge_dll_overrides(extra):
    if not extra:
        return BASE_DLL_OVERRIDES
    named = {name.strip().lower() for entry in extra.split(";") for name in entry.split("=")[0].split(",")}
    base = [name for name in BASE_DLL_OVERRIDES.rstrip("=").split(",") if name not in named]
    return extra + (";" + ",".join(base) + "=" if base else "")


def wine_environment(prefix: Path, display, extra=None) -> dict:
    """The environment of a wine command; `extra` adds or replaces variables.

    WINEDLLOVERRIDES in `extra` is combined with the harness's own overrides,
    so a test may pass e.g. {"WINEDLLOVERRIDES": "wininet=d"}.
    """
    env = dict(os.environ)
    for name in ("WINEARCH", "WINESERVER", "WINELOADER"):
        env.pop(name, None)
    env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", DISPLAY=display.name)
    extra = dict(extra or {})
    env["WINEDLLOVERRIDES"] = _merge_dll_overrides(extra.pop("WINEDLLOVERRIDES", None))
    env.update(extra)
    return env


@contextmanager
def _locked(path: Path):
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "a") as handle:
        fcntl.flock(handle, fcntl.LOCK_EX)
        try:
            yield
        finally:
            fcntl.flock(handle, fcntl.LOCK_UN)


def _wine_version() -> str:
    result = subprocess.run(["wine", "--version"], capture_output=True, text=True, stdin=subprocess.DEVNULL,
                            timeout=60)
    return result.stdout.strip().replace(" ", "_").replace("(", "").replace(")", "").replace("~", "-")


# Set once in the template: a virtual desktop (so windows have Wine-drawn
# captions on the bare X screen, which screenshots need), no crash dialog
# (a crashing program then ends with an exit code instead of waiting for a
# click nobody makes) and the pinned Windows version.
TEMPLATE_SETTINGS = [
    ("HKCU\\Software\\Wine\\Explorer", "Desktop", "REG_SZ", "Default"),
    ("HKCU\\Software\\Wine\\Explorer\\Desktops", "Default", "REG_SZ", "1024x768"),
    ("HKCU\\Software\\Wine\\WineDbg", "ShowCrashDialog", "REG_DWORD", "0"),
    ("HKCU\\Software\\Wine", "Version", "REG_SZ", WINDOWS_VERSION),
]


# Wine's own fonts (Marlett draws the title bar's buttons; without it the
# close button shows the letter "r"): the package puts them beside Wine, a
# new prefix's Fonts folder stays empty.
WINE_FONTS = Path("/usr/share/wine/fonts")


def _install_wine_fonts(prefix: Path):
    fonts = prefix / "drive_c" / "windows" / "Fonts"
    fonts.mkdir(parents=True, exist_ok=True)
    for font in WINE_FONTS.glob("*"):
        if font.is_file():
            shutil.copy2(font, fonts / font.name)


def _boot_template(path: Path, display):
    env = wine_environment(path, display)
    # Only wineboot needs it: later commands find the architecture in the prefix.
    env["WINEARCH"] = WINE_ARCH
    log = path.parent / f"{path.name}.log"
    with open(log, "wb") as output:
        def run(*command):
            subprocess.run(list(command), env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                           timeout=BOOT_TIMEOUT, check=True)
        run("wineboot", "-i")
        _install_wine_fonts(path)
        for key, name, kind, value in TEMPLATE_SETTINGS:
            run("wine", "reg", "add", key, "/v", name, "/t", kind, "/d", value, "/f")
        # The prefix is complete on disk only once its wineserver has saved
        # the registry and exited.
        run("wineserver", "-w")
    booted = prefix_arch(path)
    if booted != WINE_ARCH:
        raise RuntimeError(f"wineboot made a {booted} prefix in {path}, not {WINE_ARCH} (is wine32 installed?)")


def _end_wineserver(env: dict, timeout: float = 60):
    """Ends every process of the prefix in ENV and its wineserver."""
    for command in (["wineserver", "-k"], ["wineserver", "-w"]):
        try:
            subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            pass


def prefix_arch(path: Path) -> str:
    """win64 or win32: the architecture Wine wrote into the prefix's registry."""
    with open(Path(path) / "system.reg", encoding="latin-1") as registry_file:
        for line in itertools.islice(registry_file, 20):
            if line.startswith("#arch="):
                return line.strip().split("=", 1)[1]
    raise ValueError(f"no #arch line in {path / 'system.reg'}")


def ensure_template(display) -> Path:
    """The booted template prefix, made once and kept in the cache folder.

    Its architecture and Windows version come from VEXA_WINE_ARCH and
    VEXA_WINE_VERSION; both are in its name, so templates of different
    kinds live side by side and never stand in for each other.
    """
    kind = f"{_wine_version()}-{WINE_ARCH}-{WINDOWS_VERSION}-r{TEMPLATE_RECIPE}"
    template = CACHE / f"wine-template-{kind}"
    ready = template / ".vexa-ready"
    if ready.exists():
        return template
    with _locked(CACHE / "wine-template.lock"):
        if ready.exists():
            return template
        # Left by runs that died while booting (folders and their boot logs);
        # nobody else boots while we hold the lock.
        for leftover in CACHE.glob("wine-template-building-*"):
            if leftover.is_dir():
                shutil.rmtree(leftover, ignore_errors=True)
            else:
                leftover.unlink(missing_ok=True)
        building = CACHE / f"wine-template-building-{os.getpid()}"
        # An interrupted boot leaves no wineserver of the half-made prefix behind.
        kept = processes.keep(lambda: _end_wineserver(wine_environment(building, display)))
        _boot_template(building, display)
        processes.forget(kept)
        shutil.rmtree(template, ignore_errors=True)
        building.rename(template)
        building.with_name(building.name + ".log").rename(template.with_name(template.name + ".log"))
        ready.touch()
    return template


def absent(path, root) -> bool:
    """True when nothing is at PATH, a place below the folder ROOT.

    ROOT must exist: looking for a file in a folder the prefix does not have
    (say "Program Files (x86)" in a 32-bit prefix) would find nothing whatever
    the launcher did, and the check would pass without looking at anything.
    """
    path, root = Path(path), Path(root)
    assert path.is_relative_to(root), f"{path} is not below {root}"
    assert root.is_dir(), f"{root} does not exist, so the absence of {path} proves nothing"
    return not path.exists()


class Program:
    """A wine program started in the background."""

    def __init__(self, process: subprocess.Popen, stdout: Path, stderr: Path, prefix):
        self.process = process
        self.stdout_path = stdout
        self.stderr_path = stderr
        self.prefix = prefix

    def poll(self):
        return self.process.poll()

    def wait(self, timeout=120) -> int:
        """Exit code; on time-out the program is killed and WineTimeout raised."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            shot = self.prefix.snapshot_for_failure()
            self.kill()
            raise WineTimeout(f"program did not end within {timeout} s: {self.process.args}\n{shot}")

    def kill(self):
        # The program and every Windows child it started share its process
        # group; the prefix's services do not (they belong to the warm-up).
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()

    @property
    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace")

    @property
    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace")

    def result(self, timeout=120) -> Completed:
        code = self.wait(timeout)
        return Completed(code, self.stdout, self.stderr)


class WinePrefix:
    """A private Wine prefix with its own persistent wineserver."""

    _counter = itertools.count()

    def __init__(self, path: Path, display, log_dir: Path):
        self.path = Path(path)
        self.display = display
        self.log_dir = Path(log_dir)
        self.log_dir.mkdir(parents=True, exist_ok=True)
        self._ui = None
        self._overlay = False
        self._folders = None
        # Until remove(): what ends the prefix's processes and mount when
        # the run is interrupted before its fixture's teardown.
        self._kept = processes.keep(self._abandon)

    @classmethod
    def copy_of(cls, template: Path, path: Path, display, log_dir: Path):
        """A prefix at PATH that starts as the template and never changes it.

        As root, PATH is an overlay mount over the template (instant, and only
        what a test writes takes space); else, or with VEXA_E2E_COPY=1, a full
        copy (1.3 GB, seconds).
        """
        path = Path(path)
        if path.exists():
            shutil.rmtree(path)
        prefix = cls(path, display, log_dir)
        if not prefix._mount_overlay(template):
            subprocess.run(["cp", "-a", str(template), str(path)], check=True, stdin=subprocess.DEVNULL)
        prefix.start_server()
        return prefix

    def _overlay_dirs(self):
        return self.path.with_name(self.path.name + ".upper"), self.path.with_name(self.path.name + ".work")

    def _mount_overlay(self, template: Path) -> bool:
        if os.geteuid() != 0 or os.environ.get("VEXA_E2E_COPY") == "1":
            return False
        upper, work = self._overlay_dirs()
        for folder in (self.path, upper, work):
            folder.mkdir(parents=True, exist_ok=True)
        options = f"lowerdir={template},upperdir={upper},workdir={work}"
        mounted = subprocess.run(["mount", "-t", "overlay", "overlay", "-o", options, str(self.path)],
                                 stdin=subprocess.DEVNULL, capture_output=True).returncode == 0
        if not mounted:
            for folder in (self.path, upper, work):
                shutil.rmtree(folder, ignore_errors=True)
        self._overlay = mounted
        return mounted

    # ---- processes --------------------------------------------------------

    def environment(self, extra=None) -> dict:
        return wine_environment(self.path, self.display, extra)

    def start_server(self):
        log = open(self.log_dir / "wineserver.log", "ab")
        with log:
            subprocess.Popen(["wineserver", "-p"], env=self.environment(), stdin=subprocess.DEVNULL,
                             stdout=log, stderr=log, start_new_session=True).wait(timeout=60)
        # The first program starts the prefix's services and desktop; run a
        # trivial one in a session of its own so those helpers never share a
        # process group with a test's program.
        self.run("cmd", "/c", "exit", "0", timeout=BOOT_TIMEOUT)

    def stop(self):
        """Ends every process of the prefix and its wineserver."""
        _end_wineserver(self.environment())

    def _unmount(self):
        # A process that still holds a file open would make a plain unmount
        # fail; a lazy one detaches the mount at once.
        if subprocess.run(["umount", str(self.path)], stdin=subprocess.DEVNULL,
                          capture_output=True).returncode != 0:
            subprocess.run(["umount", "-l", str(self.path)], stdin=subprocess.DEVNULL, capture_output=True)

    def _abandon(self):
        _end_wineserver(self.environment(), timeout=20)
        if self._overlay:
            self._unmount()
            self._overlay = False

    def remove(self):
        self.stop()
        if self._overlay:
            self._unmount()
            for folder in self._overlay_dirs():
                shutil.rmtree(folder, ignore_errors=True)
            self._overlay = False
        shutil.rmtree(self.path, ignore_errors=True)
        processes.forget(self._kept)

    def start(self, program, *args, env=None, cwd=None) -> Program:
        """Starts `wine PROGRAM ARGS...` in the background.

        PROGRAM is a host path (Path or absolute str), a Windows path or a
        name wine finds (msiexec, reg, cmd). cwd is a host or Windows path.
        """
        number = next(self._counter)
        stem = Path(str(program).replace("\\", "/")).stem or "program"
        stdout = self.log_dir / f"{number:03d}-{stem}.out"
        stderr = self.log_dir / f"{number:03d}-{stem}.err"
        if cwd is not None and not str(cwd).startswith("/"):
            cwd = self.to_host(str(cwd))
        command = ["wine", str(program), *map(str, args)]
        with open(stdout, "wb") as out, open(stderr, "wb") as err:
            process = subprocess.Popen(command, env=self.environment(env), cwd=cwd, stdin=subprocess.DEVNULL,
                                       stdout=out, stderr=err, start_new_session=True)
        return Program(process, stdout, stderr, self)

    def run(self, program, *args, env=None, cwd=None, timeout=120) -> Completed:
        """Runs `wine PROGRAM ARGS...` to its end: exit code, stdout, stderr."""
        return self.start(program, *args, env=env, cwd=cwd).result(timeout)

    def msiexec(self, *args, env=None, timeout=300) -> Completed:
        return self.run("msiexec", *args, env=env, timeout=timeout)

    def snapshot_for_failure(self) -> str:
        """What is on screen, for the message of a failed wait."""
        number = next(self._counter)
        shot = self.log_dir / f"{number:03d}-failure.png"
        try:
            self.display.screenshot(shot)
        except Exception as error:  # the message matters more than the picture
            return f"(no screenshot: {error})"
        return f"screen at failure: {shot}"

    # ---- paths ------------------------------------------------------------

    @property
    def drive_c(self) -> Path:
        return self.path / "drive_c"

    def drive_root(self, letter: str) -> Path:
        return (self.path / "dosdevices" / f"{letter.lower()}:").resolve()

    def to_windows(self, host_path) -> str:
        """Host path -> Windows path: C:\\... inside drive_c, else Z:\\..."""
        host = Path(os.path.abspath(host_path))
        try:
            rest = host.resolve().relative_to(self.drive_c.resolve())
        except ValueError:
            return "Z:" + str(host).replace("/", "\\")
        return "C:\\" + "\\".join(rest.parts)

    def to_host(self, windows_path: str) -> Path:
        """Windows path (X:\\...) -> host path through the prefix's dosdevices."""
        path = PureWindowsPath(windows_path)
        if not path.drive or len(path.drive) != 2:
            raise ValueError(f"not a drive-letter path: {windows_path}")
        return self.drive_root(path.drive[0]).joinpath(*path.parts[1:])

    @property
    def arch(self) -> str:
        """win64 or win32."""
        return prefix_arch(self.path)

    def _folder(self, name: str) -> Path:
        # From the registry view of a 32-bit program such as the launcher:
        # "C:\\Program Files (x86)\\..." in a 64-bit prefix, "C:\\Program
        # Files\\..." in a 32-bit one. Read at the first use and kept, so a
        # test that then points CommonFilesDir elsewhere (a full disk) does
        # not move them.
        if self._folders is None:
            self._folders = {}
            for value in ("ProgramFilesDir", "CommonFilesDir"):
                text = self._query_text("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", value, view=32)
                assert text, f"{value} is not set in {self.path}"
                self._folders[value] = self.to_host(text)
        return self._folders[name]

    @property
    def program_files(self) -> Path:
        """The program files folder of a 32-bit program (where the test products install)."""
        return self._folder("ProgramFilesDir")

    @property
    def common_files(self) -> Path:
        """The common files folder of a 32-bit program (where the launcher places packages)."""
        return self._folder("CommonFilesDir")

    def map_drive(self, letter: str, host_dir):
        """Makes host_dir drive LETTER: (e.g. a small tmpfs for a full disk)."""
        link = self.path / "dosdevices" / f"{letter.lower()}:"
        if link.is_symlink() or link.exists():
            link.unlink()
        link.symlink_to(Path(host_dir).resolve())

    def unmap_drive(self, letter: str):
        link = self.path / "dosdevices" / f"{letter.lower()}:"
        if link.is_symlink():
            link.unlink()

    # ---- registry ---------------------------------------------------------

    def _view(self, view):
        return [f"/reg:{view}"] if view else []

    def reg_values(self, key: str, view=None):
        """All values of KEY as a dict (None when the key does not exist).

        view=32 or 64 picks the registry view; a 32-bit program such as the
        launcher sees HKLM\\Software through view 32 in this 64-bit prefix.
        """
        number = next(self._counter)
        exported = self.log_dir / f"{number:03d}-export.reg"
        result = self.run("reg", "export", key, str(exported), "/y", *self._view(view), timeout=60)
        if result.returncode != 0 or not exported.exists():
            return None
        return registry.parse_export(exported.read_bytes().decode("utf-16"), key)

    def _query_text(self, key: str, name: str, view=None):
        """One text value through `reg query`, which is much faster than
        exporting a big key such as CurrentVersion with all its subkeys."""
        result = self.run("reg", "query", key, "/v", name, *self._view(view), timeout=60)
        if result.returncode != 0:
            return None
        for line in result.stdout.splitlines():
            parts = line.strip().split(None, 2)
            if len(parts) == 3 and parts[0].lower() == name.lower() and parts[1] in ("REG_SZ", "REG_EXPAND_SZ"):
                return parts[2]
        return None

    def reg_query(self, key: str, name: str, view=None):
        """One value (str, int, bytes or list), or None when absent."""
        values = self.reg_values(key, view)
        return None if values is None else values.get(name)

    def reg_add(self, key: str, name: str, value, kind="REG_SZ", view=None):
        data = str(value)
        result = self.run("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f", *self._view(view), timeout=60)
        assert result.returncode == 0, f"reg add {key} {name} failed: {result.stdout}{result.stderr}"

    def reg_add_key(self, key: str, view=None):
        result = self.run("reg", "add", key, "/f", *self._view(view), timeout=60)
        assert result.returncode == 0, f"reg add {key} failed: {result.stdout}{result.stderr}"

    def reg_delete(self, key: str, name=None, view=None):
        """Deletes one value, or the whole key when name is None. Absent is fine."""
        selector = ["/v", name] if name is not None else []
        self.run("reg", "delete", key, *selector, "/f", *self._view(view), timeout=60)

    def set_windows_version(self, version: str = None):
        """The Windows version of programs started afterwards: 'win98' gives the
        Windows 9x platform; no argument restores the version the template pins
        (VEXA_WINE_VERSION, default win10; Wine's own default would be win7)."""
        self.reg_add("HKCU\\Software\\Wine", "Version", version or WINDOWS_VERSION)

    # ---- windows ----------------------------------------------------------

    @property
    def ui(self):
        if self._ui is None:
            from .uidriver import UiDriver
            self._ui = UiDriver(self)
        return self._ui

    def screenshot(self, path, caption=None) -> Path:
        """The screen, or only the window with this caption, as PNG."""
        rect = self.ui.rect(caption) if caption else None
        return self.display.screenshot(path, rect)
