"""Whole-process benchmark of `vexapack build` beside `cp` of the same bytes.

    /usr/bin/python3 bench/vexapack_bench.py [--size-mib 512] [--rounds 5]

Packs a test package (wixl's, grown with random bytes) with the built-in stub
and copies the same package with cp into the same folder, taking turns so that a busy moment of
the machine falls on both alike; the fastest of several rounds of each counts.
Prints wall times, their ratio and the peak resident memory of vexapack for
the large package and for a 1 MiB one. Nothing is asserted: these are
figures, not tests.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUT = REPO / os.environ.get("VEXA_OUT", "out")
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from content_files import padded_package  # noqa: E402
from vexa_e2e import build_msi  # noqa: E402


def timed(command):
    """Wall time and peak RSS (KiB) of one child process run to its end."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{command[0]} failed")
    return elapsed, usage.ru_maxrss


def write_ini(folder: Path, package: str) -> Path:
    ini = folder / f"{package}.ini"
    ini.write_text(f"[VexaInstaller]\nPackageFile={package}\n")
    return ini


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=5)
    arguments = parser.parse_args()
    vexapack = OUT / "vexapack"
    with tempfile.TemporaryDirectory(dir=REPO / "build") as scratch:
        folder = Path(scratch)
        product = build_msi(name="VexapackBench")
        for name, mib in (("big.msi", arguments.size_mib), ("tiny.msi", 1)):
            padded_package(product, folder / name, mib << 20)
        big, tiny = write_ini(folder, "big.msi"), write_ini(folder, "tiny.msi")
        copies, packs, rss = [], [], {}
        for _ in range(arguments.rounds):
            copies.append(timed(["cp", str(folder / "big.msi"), str(folder / "copy.bin")])[0])
            elapsed, rss["big"] = timed([str(vexapack), "build", str(big), "-o", str(folder / "big.exe"), "-q"])
            packs.append(elapsed)
            _, rss["tiny"] = timed([str(vexapack), "build", str(tiny), "-o", str(folder / "tiny.exe"), "-q"])
        best_copy, best_pack = min(copies), min(packs)
        print(f"package of {arguments.size_mib} MiB, fastest of {arguments.rounds} alternating rounds")
        print(f"  cp                {best_copy:6.3f} s")
        print(f"  vexapack build    {best_pack:6.3f} s   ratio {best_pack / best_copy:4.2f} (goal 1.5)")
        print(f"  peak RSS          {rss['big'] / 1024:6.1f} MiB  (1 MiB package: {rss['tiny'] / 1024:.1f} MiB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
