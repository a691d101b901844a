"""One Xvfb screen for a test session, and screenshots of it."""

import os
import select
import subprocess
import time
from pathlib import Path

from .processes import end_process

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
        end_process(self.process)


def _read_ready_line(read_end: int, process: subprocess.Popen) -> bytes:
    """What Xvfb writes to -displayfd once it serves; b"" if it gave up."""
    data = b""
    deadline = time.monotonic() + 20
    while not data.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 0.2)
        if ready:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            data += chunk
        elif process.poll() is not None:
            break
    return data


def _try_start(number: int, log: Path):
    if Path(f"/tmp/.X{number}-lock").exists():
        return None
    # Xvfb writes the display number to -displayfd only when it serves that
    # display itself: a socket that exists may belong to a server started by
    # another worker in the same instant.
    read_end, write_end = os.pipe()
    try:
        with open(log, "ab") as output:
            process = subprocess.Popen(
                ["Xvfb", f":{number}", "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp",
                 "-displayfd", str(write_end)],
                stdin=subprocess.DEVNULL, stdout=output, stderr=output, start_new_session=True,
                pass_fds=(write_end,))
        os.close(write_end)
        write_end = -1
        if _read_ready_line(read_end, process).strip() == str(number).encode():
            return Display(number, process, log)
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    if process.poll() is None:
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
