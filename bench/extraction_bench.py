"""Whole-process benchmark of package extraction, beside its references.

    /usr/bin/python3 bench/extraction_bench.py [--size-mib 512] [--rounds 5]

Runs `wine setup.exe "/*"` (the package is placed, msiexec is not started) for a
large and for a tiny package, taking turns, and `cp` and `dd bs=1M` of the same bytes on the
same disk, in the same run; the fastest of several rounds of each counts.
Prints wall times, the extraction time net of the tiny run's start-up, its
ratios to cp and to dd bs=1M, the peak resident memory of both launcher runs and
the stub's size. Nothing is asserted: these are figures, not tests.
"""

import argparse
import os
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from content_files import padded_package  # noqa: E402
from setups import pack, place_in, scratch_wine  # noqa: E402
from vexa_e2e import OUT, WinePrefix, build_msi  # noqa: E402


def timed_child(command, env=None, cwd=None):
    """Wall time and peak RSS (KiB) of one child process run to its end."""
    start = time.monotonic()
    process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - start
    return elapsed, usage.ru_maxrss, os.waitstatus_to_exitcode(status)


def run_setup(prefix: WinePrefix, host: Path):
    placed = prefix.common_files / "Vexa Installation Wizard" / "BENCH.MSI"
    if placed.exists():
        placed.unlink()
    elapsed, rss, code = timed_child(["wine", str(host), "/*"], env=prefix.environment())
    if code != 0:
        raise SystemExit(f"setup.exe ended with {code}")
    return elapsed, rss


def best_of_alternating(prefix: WinePrefix, big_exe: Path, tiny_exe: Path, rounds: int):
    """Fastest run of each, the two taking turns so that a busy moment of the
    machine falls on both alike."""
    big_host, _ = place_in(prefix, big_exe, folder="bench-" + big_exe.stem)
    tiny_host, _ = place_in(prefix, tiny_exe, folder="bench-" + tiny_exe.stem)
    big, tiny = [], []
    for _ in range(rounds):
        big.append(run_setup(prefix, big_host))
        tiny.append(run_setup(prefix, tiny_host))
    return min(big), min(tiny)


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=5, help="runs of each; the fastest counts")
    args = parser.parse_args()
    with scratch_wine("bench") as (work, prefix):
        # vexapack packs only real packages: a small one grown with random bytes
        product = build_msi(name="VexaBench", product_code="{0B0B0B0B-0000-4000-8000-00000000BE4C}")
        big = padded_package(product, work / "big.msi", args.size_mib << 20)
        tiny = padded_package(product, work / "tiny.msi", 1 << 20)
        settings = {"ProductName": "Bench", "ProductCode": product.product_code,
                    "ProductVersion": product.version, "PackageFileName": "BENCH.TMP"}
        big_exe = pack(OUT / "vexapack", work / "big", dict(settings, PackageFile=big), name="big.exe")
        tiny_exe = pack(OUT / "vexapack", work / "tiny", dict(settings, PackageFile=tiny), name="tiny.exe")

        prefix.start_server()
        (big_time, big_rss), (tiny_time, tiny_rss) = best_of_alternating(prefix, big_exe, tiny_exe, args.rounds)

        copy_target = prefix.drive_c / "cp-target.bin"
        cp_time = min(timed_child(["cp", str(big), str(copy_target)])[0] for _ in range(args.rounds))
        dd_time = min(timed_child(["dd", f"if={big}", f"of={copy_target}", "bs=1M", "status=none"])[0]
                      for _ in range(args.rounds))

        net = big_time - tiny_time
        print(f"extraction of {args.size_mib} MiB: setup.exe {big_time:.2f} s, tiny package {tiny_time:.2f} s, "
              f"net {net:.2f} s; cp {cp_time:.2f} s, ratio {net / cp_time:.2f}; dd bs=1M {dd_time:.2f} s, "
              f"ratio {net / dd_time:.2f} (goal: at most 1.10)")
        print(f"peak resident memory: {big_rss / 1024:.1f} MiB with {args.size_mib} MiB, "
              f"{tiny_rss / 1024:.1f} MiB with 1 MiB; difference {(big_rss - tiny_rss) / 1024:.1f} MiB "
              f"(goal: at most 16 MiB)")
        print(f"stub size: out/setup.exe {(OUT / 'setup.exe').stat().st_size} bytes, with manifest, version "
              f"resource, icon and log (budget: at most 86016, 84 KiB)")
        return 0

if __name__ == "__main__":
    sys.exit(main())
