"""One Xvfb screen for a test session, and screenshots of it."""

import os
import subprocess
import time
from pathlib import Path

WIDTH, HEIGHT = 1024, 768
# Display numbers far from the ones people pick by hand (:0, :1, :99).
FIRST_DISPLAY = 110
ATTEMPTS = 40


class Display:
    def __init__(self, number: int, process: subprocess.Popen, log: Path):
        self.number = number
        self.process = process
        self.log = log

    @property
    def name(self) -> str:
        return f":{self.number}"

    def screenshot(self, path, rect=None) -> Path:
        """Saves the whole screen, or rect=(left, top, right, bottom), as PNG."""
        path = Path(path)
        command = ["import", "-display", self.name, "-window", "root"]
        if rect:
            left, top, right, bottom = rect
            left, top = max(left, 0), max(top, 0)
            command += ["-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage"]
        subprocess.run(command + [str(path)], check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        return path

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def _socket(number: int) -> Path:
    return Path(f"/tmp/.X11-unix/X{number}")


def _try_start(number: int, log: Path):
    if Path(f"/tmp/.X{number}-lock").exists() or _socket(number).exists():
        return None
    with open(log, "ab") as output:
        process = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp"],
            stdin=subprocess.DEVNULL, stdout=output, stderr=output, start_new_session=True)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return None  # lost a race for this number, or it is taken
        if _socket(number).exists():
            return Display(number, process, log)
        time.sleep(0.05)
    process.kill()
    process.wait()
    return None


def start_xvfb(log_dir: Path) -> Display:
    """Starts Xvfb on VEXA_DISPLAY (":N") if set, else on the first free number."""
    log = Path(log_dir) / "xvfb.log"
    wanted = os.environ.get("VEXA_DISPLAY")
    numbers = [int(wanted.lstrip(":"))] if wanted else range(FIRST_DISPLAY, FIRST_DISPLAY + ATTEMPTS)
    for number in numbers:
        display = _try_start(number, log)
        if display:
            return display
    raise RuntimeError(f"could not start Xvfb (tried {list(numbers)}); see {log}")
