"""Whole-process benchmark of `vexapack build` beside `cp` of the same bytes.

    /usr/bin/python3 bench/vexapack_bench.py [--size-mib 512] [--rounds 5] [--before DIR]

Packs a test package (wixl's, grown with random bytes) with the built-in stub
and copies the same package with cp into the same folder, in alternating
rounds so that a busy moment of the machine falls on all alike; the fastest
round of each counts. Every run writes a new file where none is: its output
is removed (and the removal synced) before and after the run, outside the
timed part.
--before DIR (the out/ folder of another build) runs DIR/vexapack in the same
rounds, so that both builds are measured in the same run.
Prints wall times, their ratio to cp and the peak resident memory of vexapack
for the large package and for a 1 MiB one. Nothing is asserted: these are
figures, not tests.
"""

import argparse
import os
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
OUT = REPO / os.environ.get("VEXA_OUT", "out")
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from content_files import padded_package  # noqa: E402
from measured_run import fresh_target, measured_run  # noqa: E402
from vexa_e2e import build_msi  # noqa: E402


def timed(command, output: Path):
    """Wall time and peak RSS (KiB) of one program that writes OUTPUT where none is."""
    fresh_target(output)
    measured = measured_run(command)
    fresh_target(output)
    return measured


def write_ini(folder: Path, package: str) -> Path:
    ini = folder / f"{package}.ini"
    ini.write_text(f"[VexaInstaller]\nPackageFile={package}\n")
    return ini


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--before", type=Path, help="the out/ folder of another build to measure beside this one")
    arguments = parser.parse_args()
    builds = {"current": OUT / "vexapack"}
    if arguments.before:
        builds["before"] = arguments.before.resolve() / "vexapack"
    (REPO / "build").mkdir(exist_ok=True)
    with tempfile.TemporaryDirectory(dir=REPO / "build") as scratch:
        folder = Path(scratch)
        product = build_msi(name="VexapackBench")
        for name, mib in (("big.msi", arguments.size_mib), ("tiny.msi", 1)):
            padded_package(product, folder / name, mib << 20)
        big, tiny = write_ini(folder, "big.msi"), write_ini(folder, "tiny.msi")
        copies = []
        packs = {label: [] for label in builds}
        rss = {label: {} for label in builds}
        for _ in range(arguments.rounds):
            copy = folder / "copy.bin"
            copies.append(timed(["cp", str(folder / "big.msi"), str(copy)], copy)[0])
            for label, vexapack in builds.items():
                output = folder / f"{label}-big.exe"
                elapsed, rss[label]["big"] = timed([str(vexapack), "build", str(big), "-o", str(output), "-q"], output)
                packs[label].append(elapsed)
                output = folder / f"{label}-tiny.exe"
                _, rss[label]["tiny"] = timed([str(vexapack), "build", str(tiny), "-o", str(output), "-q"], output)
        best_copy = min(copies)
        print(f"package of {arguments.size_mib} MiB, fastest of {arguments.rounds} alternating rounds, "
              f"each to a new file")
        print(f"  cp                         {best_copy:6.3f} s")
        for label in builds:
            best_pack = min(packs[label])
            print(f"  vexapack build, {label:<10} {best_pack:6.3f} s   ratio {best_pack / best_copy:4.2f} (goal 1.5)   "
                  f"peak RSS {rss[label]['big'] / 1024:.1f} MiB (1 MiB package: {rss[label]['tiny'] / 1024:.1f} MiB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
