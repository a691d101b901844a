"""One Xvfb screen for a test session, and screenshots of it."""

import os
import select
import subprocess
import time
from pathlib import Path

from . import processes

WIDTH, HEIGHT = 1024, 768


class Display:
    def __init__(self, number: int, process: subprocess.Popen, log: Path, kept: int):
        self.number = number
        self.process = process
        self.log = log
        self._kept = kept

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
        processes.end_process(self.process)
        processes.forget(self._kept)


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
        kept = processes.keep_process(process)
        os.close(write_end)
        write_end = -1
        served = _read_ready_line(read_end, process).strip()
    finally:
        os.close(read_end)
        if write_end >= 0:
            os.close(write_end)
    if served.isdigit() and (number is None or int(served) == number):
        return Display(int(served), process, log, kept)
    processes.kill_group(process)
    processes.forget(kept)
    raise RuntimeError(f"could not start Xvfb{wanted and ' on ' + wanted[0] or ''}; see {log}")


def start_xvfb(log_dir: Path, offset: int = 0) -> Display:
    """Starts Xvfb on VEXA_DISPLAY (":N") if set, else on a free number that Xvfb picks.

    Parallel workers each need a screen of their own: worker OFFSET (N of
    xdist's gwN) takes display N + OFFSET, so VEXA_DISPLAY=:120 with three
    workers uses :120, :121 and :122.
    """
    wanted = os.environ.get("VEXA_DISPLAY")
    return _start(int(wanted.lstrip(":")) + offset if wanted else None, Path(log_dir) / "xvfb.log")
