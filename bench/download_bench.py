#!/usr/bin/python3
"""Throughput of the download client beside curl, measured in the same run.

A 256 MiB file comes from nginx on a loopback address, with curl and through
download_driver.exe under Wine for each path: the socket engine (Wine's
internet library removed) and Wine's own WININET, in alternating rounds; the
fastest round of each counts. Every run writes a new file where none is: its
download is removed (and the removal synced) before and after the run, outside
the timed part.
--before DIR (the out/ folder of another build) runs DIR's download_driver.exe
in the same rounds, so that both builds are measured in the same run.
Prints wall time and processor time of each, with the ratio to curl's.

    bench/download_bench.py [--size-mib 256] [--runs 3] [--before DIR]
Environment: VEXA_OUT (download_driver.exe in its test-helpers), VEXA_DISPLAY.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from measured_run import fresh_target  # noqa: E402
from vexa_e2e import WinePrefix, ensure_template, helper, lease_loopback_address, start_xvfb  # noqa: E402
from vexa_e2e.prefix import wine_environment  # noqa: E402
from vexa_e2e.servers import start_nginx  # noqa: E402

PATHS = {"sockets": "wininet=d", "wininet": None}


def measured(command, env=None, stdout=None):
    """Wall seconds and processor seconds (user + system) of one program."""
    started = time.monotonic()
    process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=stdout or subprocess.DEVNULL,
                               stderr=stdout or subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - started
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} ended with {process.returncode}")
    return wall, usage.ru_utime + usage.ru_stime


def wineserver_seconds(prefix: Path) -> float:
    """Processor seconds used so far by the wineserver of prefix."""
    total = 0.0
    ticks = os.sysconf("SC_CLK_TCK")
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if not (entry / "comm").read_text().startswith("wineserver"):
                continue
            if str(prefix) not in (entry / "environ").read_bytes().decode(errors="replace"):
                continue
            fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            total += (int(fields[11]) + int(fields[12])) / ticks
        except OSError:
            continue
    return total


def best(samples):
    return min(samples, key=lambda sample: sample[0])


def driver_result(path: Path) -> dict:
    return dict(line.split("=", 1) for line in path.read_text().splitlines())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3, help="alternating rounds; the fastest of each counts")
    parser.add_argument("--before", type=Path, help="the out/ folder of another build to measure beside this one")
    options = parser.parse_args()
    size = options.size_mib * 1024 * 1024
    drivers = {"current": helper("download_driver")}
    if options.before:
        drivers["before"] = options.before.resolve() / "test-helpers" / "download_driver.exe"

    with tempfile.TemporaryDirectory(prefix="vexa-download-bench-") as scratch:
        scratch = Path(scratch)
        site = scratch / "site"
        site.mkdir()
        with open(site / "big.bin", "wb") as big:
            for _ in range(options.size_mib):
                big.write(os.urandom(1024 * 1024))
        display = start_xvfb(scratch)
        lease = lease_loopback_address()
        server = None
        prefix = None
        try:
            prefix = WinePrefix.copy_of(ensure_template(display), scratch / "prefix", display, scratch / "logs")
            prefix.start_server()
            server = start_nginx(lease.address, site, scratch / "nginx")
            url = f"http://{lease.address}/big.bin"
            target = scratch / "download.bin"
            result = scratch / "result.txt"
            curl, idle = [], {label: [] for label in drivers}
            samples = {(label, path): [] for label in drivers for path in PATHS}
            for _ in range(options.runs):
                fresh_target(target)
                curl.append(measured(["curl", "-s", "-o", str(target), url]))
                fresh_target(target)
                for label, driver in drivers.items():
                    # What a run costs before any byte moves: Wine's process start and
                    # the client's start-up (proxy discovery, WinSock), with a URL it refuses.
                    idle[label].append(measured(["wine", str(driver), "--out", prefix.to_windows(result), "--url", "none:"],
                                                env=wine_environment(prefix.path, display, {"WINEDLLOVERRIDES": "wininet=d"})))
                    for path, overrides in PATHS.items():
                        env = wine_environment(prefix.path, display,
                                               {"WINEDLLOVERRIDES": overrides} if overrides else None)
                        fresh_target(target)
                        before = wineserver_seconds(prefix.path)
                        wall, cpu = measured(["wine", str(driver), "--out", prefix.to_windows(result), "--url", url,
                                              "--target", prefix.to_windows(target), "--size", str(size)], env=env)
                        if target.stat().st_size != size:
                            raise RuntimeError(f"{label}, {path}: {target.stat().st_size} bytes arrived")
                        # The driver times the call itself: Wine's process start and
                        # exit, which vary most on a busy machine, stay outside.
                        call = int(driver_result(result)["elapsed_ms"]) / 1000
                        fresh_target(target)
                        samples[(label, path)].append((wall, cpu, wineserver_seconds(prefix.path) - before, call))

            curl = best(curl)
            print(f"Download of {options.size_mib} MiB from nginx on loopback, fastest of {options.runs} "
                  f"alternating rounds, each to a new file")
            print(f"  {'curl':<30} wall {curl[0]:7.2f} s   cpu {curl[1]:7.2f} s")
            for label in drivers:
                start_up = best(idle[label])
                print(f"  {label + ', start-up only':<30} wall {start_up[0]:7.2f} s   cpu {start_up[1]:7.2f} s   "
                      f"(a refused URL)")
                for path in PATHS:
                    wall, cpu, server_cpu, _ = best(samples[(label, path)])
                    call = min(sample[3] for sample in samples[(label, path)])
                    net_wall, net_cpu = wall - start_up[0], cpu - start_up[1]
                    print(f"  {label + ', t1, ' + path:<30} wall {wall:7.2f} s   cpu {cpu:7.2f} s   "
                          f"(wineserver {server_cpu:5.2f} s)")
                    print(f"  {'  less start-up':<30} wall {net_wall:7.2f} s   cpu {net_cpu:7.2f} s   "
                          f"= {net_wall / curl[0]:4.2f}x and {net_cpu / curl[1]:4.2f}x curl's")
                    print(f"  {'  the call itself':<30} wall {call:7.2f} s                 = {call / curl[0]:4.2f}x curl's")
            print("  aim: wall at most 1.2x, cpu at most 2x curl's")
        finally:
            if server:
                server.stop()
            if prefix:
                prefix.remove()
            lease.release()
            display.stop()


if __name__ == "__main__":
    main()
