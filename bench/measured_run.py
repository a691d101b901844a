"""Wall time and peak resident memory of one program run to its end.

A child forked from Python keeps the parent's resident size as its peak across
exec (the kernel carries the high-water mark over), so os.wait4 would report
the benchmark's own size, tens of MiB, for every program. GNU time forks the
program from a process of about 1 MiB instead and reports its peak (%M).
"""

import os
import subprocess
import tempfile
import threading
import time
from pathlib import Path


def measured_run(command, env=None, cwd=None):
    """(wall seconds, peak RSS in KiB) of COMMAND; raises SystemExit when it fails."""
    with tempfile.NamedTemporaryFile(prefix="vexa-bench-rss-") as report:
        start = time.monotonic()
        process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name, *map(str, command)],
                                   env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        code = process.wait()
        elapsed = time.monotonic() - start
        if code != 0:
            raise SystemExit(f"{command[0]} ended with {code}")
        return elapsed, int(Path(report.name).read_text().split()[-1])


def fresh_target(target: Path):
    """Removes an output and syncs, so that neither its blocks nor their write-back reach the next timed run."""
    target.unlink(missing_ok=True)
    os.sync()


def _peak_kib(pid: int):
    """VmHWM of a running process in KiB (its peak so far), None once it has ended."""
    try:
        for line in Path(f"/proc/{pid}/status").read_text().splitlines():
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    except (OSError, ValueError):
        return None
    return None


def _is_program(pid: int, file_name: str, prefix: Path) -> bool:
    """True when PID is FILE_NAME running in the Wine prefix PREFIX (Wine shows a
    Windows process's command line as its own, the program first)."""
    try:
        first = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0", 1)[0].decode(errors="replace")
        if first.replace("\\", "/").rsplit("/", 1)[-1].lower() != file_name.lower():
            return False
        environment = Path(f"/proc/{pid}/environ").read_bytes().split(b"\0")
    except OSError:
        return False
    return f"WINEPREFIX={prefix}".encode() in environment


def measured_wine_program(command, file_name: str, prefix: Path, env=None, cwd=None):
    """(wall seconds, peak RSS in KiB) of the Windows program FILE_NAME that
    COMMAND (`wine ...`) runs in PREFIX, by that program's own process.

    Whether `wine` becomes the program's process or starts it through Wine's
    start.exe (as for an image of a gigabyte), GNU time of `wine` would
    measure the wrapper; the program's own VmHWM is read while it runs,
    every 10 ms, and the last reading before it ends counts. Wall time is
    the command's, until the program has ended too.
    """
    peaks = {}
    done = threading.Event()

    def watch():
        while not done.is_set():
            if not peaks:
                for entry in Path("/proc").iterdir():
                    if entry.name.isdigit() and _is_program(int(entry.name), file_name, prefix):
                        peaks[int(entry.name)] = 0
            for pid in list(peaks):
                peak = _peak_kib(pid)
                if peak is not None:
                    peaks[pid] = max(peaks[pid], peak)
            time.sleep(0.01)

    watcher = threading.Thread(target=watch, daemon=True)
    start = time.monotonic()
    watcher.start()
    process = subprocess.Popen([str(part) for part in command], env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    code = process.wait()
    while any(_peak_kib(pid) is not None for pid in peaks):
        time.sleep(0.01)
    elapsed = time.monotonic() - start
    done.set()
    watcher.join()
    if code != 0:
        raise SystemExit(f"{command[0]} ended with {code}")
    if not peaks:
        raise SystemExit(f"no process of {file_name} was seen in {prefix}")
    return elapsed, max(peaks.values())
