"""Whole-process benchmark of package extraction, beside its references.

    /usr/bin/python3 bench/extraction_bench.py [--size-mib 512] [--rounds 5] [--before DIR]

Runs `wine setup.exe "/*"` (the package is placed, msiexec is not started) for a
large and for a tiny package, and `cp` and `dd bs=1M` of the same bytes to the
same disk, in alternating rounds of one run; the fastest round of each counts.
Every run writes a new file where none is: its output is removed (and the
removal synced) before and after the run, outside the timed part. A reference
that wrote over its previous copy took up to three times as long as a copy to
a new file, and a run that followed a 512 MiB file left behind up to twice.
--before DIR (the out/ folder of another build, e.g. the previous release's)
packs the same packages with DIR/vexapack and DIR/setup.exe and runs them in
the same rounds, so that both builds are measured in the same run.
Prints wall times, the extraction time net of the tiny run's start-up, its
ratios to cp and to dd bs=1M, the peak resident memory of the launcher's own
process (read from /proc while it runs: at 1 GiB `wine` starts it through
start.exe, whose memory GNU time would report) and the stub's size. Nothing is asserted: these are figures, not tests.
"""

import argparse
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from content_files import padded_package  # noqa: E402
from measured_run import fresh_target, measured_run, measured_wine_program  # noqa: E402
from setups import place_in, scratch_wine, write_ini  # noqa: E402
from test_win32_stub import STUB_BUDGET  # noqa: E402
from vexa_e2e import OUT, WinePrefix, build_msi  # noqa: E402


def pack(build: Path, folder: Path, settings: dict, name: str) -> Path:
    """A launcher packed by BUILD's vexapack with BUILD's stub."""
    folder.mkdir(parents=True, exist_ok=True)
    ini = write_ini(folder / f"{name}.authoring.ini", settings)
    output = folder / f"{name}.exe"
    subprocess.run([str(build / "vexapack"), "build", str(ini), "-o", str(output), "--stub", str(build / "setup.exe")],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=300)
    return output


class Launchers:
    """The big and the tiny launcher of one build, placed in the prefix."""

    def __init__(self, label, build, work, prefix, settings, big, tiny):
        self.label = label
        self.big, _ = place_in(prefix, pack(build, work / label, dict(settings, PackageFile=big), "big"),
                               folder=f"bench-{label}-big")
        self.tiny, _ = place_in(prefix, pack(build, work / label, dict(settings, PackageFile=tiny), "tiny"),
                                folder=f"bench-{label}-tiny")
        self.big_runs, self.tiny_runs = [], []


def run_setup(prefix: WinePrefix, host: Path):
    placed = prefix.common_files / "Vexa Installation Wizard" / "BENCH.MSI"
    fresh_target(placed)
    measured = measured_wine_program(["wine", str(host), "/*"], host.name, prefix.path, env=prefix.environment())
    fresh_target(placed)
    return measured


def fresh_copy(command, target: Path):
    fresh_target(target)
    measured = measured_run(command)[0]
    fresh_target(target)
    return measured


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=512)
    parser.add_argument("--rounds", type=int, default=5, help="alternating rounds; the fastest of each counts")
    parser.add_argument("--before", type=Path, help="the out/ folder of another build to measure beside this one")
    args = parser.parse_args()
    builds = {"current": OUT}
    if args.before:
        builds["before"] = args.before.resolve()
    with scratch_wine("bench") as (work, prefix):
        # vexapack packs only real packages: a small one grown with random bytes
        product = build_msi(name="VexaBench", product_code="{0B0B0B0B-0000-4000-8000-00000000BE4C}")
        big = padded_package(product, work / "big.msi", args.size_mib << 20)
        tiny = padded_package(product, work / "tiny.msi", 1 << 20)
        settings = {"ProductName": "Bench", "ProductCode": product.product_code,
                    "ProductVersion": product.version, "PackageFileName": "BENCH.TMP"}
        launchers = [Launchers(label, build, work, prefix, settings, big, tiny) for label, build in builds.items()]

        prefix.start_server()
        copy_target = prefix.drive_c / "copy-target.bin"
        cp_times, dd_times = [], []
        # Each round runs everything once, so that a busy moment of the machine
        # falls on all alike.
        for _ in range(args.rounds):
            for launcher in launchers:
                launcher.big_runs.append(run_setup(prefix, launcher.big))
                launcher.tiny_runs.append(run_setup(prefix, launcher.tiny))
            cp_times.append(fresh_copy(["cp", str(big), str(copy_target)], copy_target))
            dd_times.append(fresh_copy(["dd", f"if={big}", f"of={copy_target}", "bs=1M", "status=none"], copy_target))
        cp_time, dd_time = min(cp_times), min(dd_times)

        print(f"extraction of {args.size_mib} MiB, fastest of {args.rounds} alternating rounds, each to a new file")
        print(f"  cp {cp_time:.2f} s; dd bs=1M {dd_time:.2f} s")
        for launcher in launchers:
            (big_time, big_rss), (tiny_time, tiny_rss) = min(launcher.big_runs), min(launcher.tiny_runs)
            net = big_time - tiny_time
            print(f"  {launcher.label:<8} setup.exe {big_time:.2f} s, tiny package {tiny_time:.2f} s, net {net:.2f} s; "
                  f"ratio to cp {net / cp_time:.2f}, to dd {net / dd_time:.2f} (goal: at most 1.10)")
            print(f"  {'':<8} peak resident memory {big_rss / 1024:.1f} MiB with {args.size_mib} MiB, "
                  f"{tiny_rss / 1024:.1f} MiB with 1 MiB; difference {(big_rss - tiny_rss) / 1024:.1f} MiB "
                  f"(goal: at most 16 MiB)")
        for label, build in builds.items():
            print(f"  {label:<8} stub {(build / 'setup.exe').stat().st_size} bytes (budget: at most {STUB_BUDGET}, "
                  f"{STUB_BUDGET // 1024} KiB)")
        return 0


if __name__ == "__main__":
    sys.exit(main())
