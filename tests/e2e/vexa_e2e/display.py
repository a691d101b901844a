"""One Xvfb screen for a test session, and screenshots of it."""

import os
import select
import subprocess
import time
from pathlib import Path

from .processes import end_process

WIDTH, HEIGHT = 1024, 768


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


def _start(number, log: Path) -> Display:
    """Xvfb on :number, or on a number of its own choice when number is None.

    Xvfb writes the number to -displayfd once it serves the display, so a
    chosen number is never one that another run took in the same instant.
    """
    read_end, write_end = os.pipe()
    wanted = [f":{number}"] if number is not None else []
    try:
        with open(log, "ab") as output:
            process = subprocess.Popen(
                ["Xvfb", *wanted, "-screen", "0", f"{WIDTH}x{HEIGHT}x24", "-nolisten", "tcp",
                 "-displayfd", str(write_end)],
                stdin=subprocess.DEVNULL, stdout=output, stderr=output, start_new_session=True,
                pass_fds=(write_end,))
        os.close(write_end)
        write_end = -1
        served = _read_ready_line(read_end, process).strip()
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    if served.isdigit() and (number is None or int(served) == number):
        return Display(int(served), process, log)
    if process.poll() is None:
        process.kill()
    process.wait()
    raise RuntimeError(f"could not start Xvfb{wanted and ' on ' + wanted[0] or ''}; see {log}")


def start_xvfb(log_dir: Path) -> Display:
    """Starts Xvfb on VEXA_DISPLAY (":N") if set, else on a free number that Xvfb picks."""
    wanted = os.environ.get("VEXA_DISPLAY")
    return _start(int(wanted.lstrip(":")) if wanted else None, Path(log_dir) / "xvfb.log")
