"""Wall time and peak resident memory of one program run to its end.

A child forked from Python keeps the parent's resident size as its peak across
exec (the kernel carries the high-water mark over), so os.wait4 would report
the benchmark's own size, tens of MiB, for every program. GNU time forks the
program from a process of about 1 MiB instead and reports its peak (%M).
"""

import os
import subprocess
import tempfile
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
