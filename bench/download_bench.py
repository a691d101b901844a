#!/usr/bin/python3
"""Throughput of the download client beside curl, measured in the same run.

A 256 MiB file comes from one nginx, over plain HTTP on a loopback address
and over HTTPS on https://localhost:PORT/ (a certificate of a test CA that
the prefix's Root store trusts for the run, and that curl is given with
--cacert), with curl and through download_driver.exe under Wine for each
path: the socket engine (Wine's internet library removed) and Wine's own
WININET, in alternating rounds; the fastest round of each counts. A path
that answers an https:// URL with "Tls=unavailable" (a socket engine
without TLS) is left out of the HTTPS figures with a note. Every run writes
a new file where none is: its download is removed (and the removal synced)
before and after the run, outside the timed part.
--before DIR (the out/ folder of another build) runs DIR's download_driver.exe
in the same rounds, so that both builds are measured in the same run.
Prints wall time and processor time of each, with the ratio to curl's over
the same scheme.

    bench/download_bench.py [--size-mib 256] [--runs 3] [--before DIR]
Environment: VEXA_OUT (download_driver.exe in its test-helpers), VEXA_DISPLAY.
"""

import argparse
import contextlib
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))

from measured_run import fresh_target  # noqa: E402
from vexa_e2e import WinePrefix, ensure_template, helper, lease_loopback_address, start_xvfb  # noqa: E402
from vexa_e2e.net import lease_loopback_port  # noqa: E402
from vexa_e2e.prefix import wine_environment  # noqa: E402
from vexa_e2e.servers import start_nginx  # noqa: E402
from vexa_e2e.tls import ADDRESS, HOST, make_pki, trusted_root  # noqa: E402

PATHS = {"sockets": "wininet=d", "wininet": None}
SCHEMES = ("http", "https")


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


def path_env(prefix, display, path):
    overrides = PATHS[path]
    return wine_environment(prefix.path, display, {"WINEDLLOVERRIDES": overrides} if overrides else None)


def without_tls(driver, prefix, display, path, url, result, target) -> bool:
    """True when DRIVER's PATH answers URL (https://) with "Tls=unavailable"."""
    fresh_target(target)
    subprocess.run(["wine", str(driver), "--out", prefix.to_windows(result), "--url", url, "--target",
                    prefix.to_windows(target)], env=path_env(prefix, display, path), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    fresh_target(target)
    return "Tls=unavailable" in driver_result(result).get("diagnostic", "")


def tls_server_config(port, pki) -> str:
    """The same nginx also on https://localhost:PORT/."""
    return (f"listen {ADDRESS}:{port} ssl;\n        ssl_certificate {pki.trusted.cert};\n"
            f"        ssl_certificate_key {pki.trusted.key};")


def print_report(options, drivers, curl, idle, samples, skipped):
    print(f"Download of {options.size_mib} MiB from one nginx on loopback over HTTP and HTTPS, fastest of "
          f"{options.runs} alternating rounds, each to a new file")
    for scheme in SCHEMES:
        print(f"  {'curl, ' + scheme:<30} wall {curl[scheme][0]:7.2f} s   cpu {curl[scheme][1]:7.2f} s")
    for label in drivers:
        start_up = best(idle[label])
        print(f"  {label + ', start-up only':<30} wall {start_up[0]:7.2f} s   cpu {start_up[1]:7.2f} s   "
              f"(a refused URL)")
        for path in PATHS:
            for scheme in SCHEMES:
                name = f"{label}, t1, {path}, {scheme}"
                if (label, path, scheme) in skipped:
                    print(f"  {name:<30} not measured: the path answers Tls=unavailable (no TLS in this build)")
                    continue
                reference = curl[scheme]
                wall, cpu, server_cpu, _ = best(samples[(label, path, scheme)])
                call = min(sample[3] for sample in samples[(label, path, scheme)])
                net_wall, net_cpu = wall - start_up[0], cpu - start_up[1]
                print(f"  {name:<30} wall {wall:7.2f} s   cpu {cpu:7.2f} s   (wineserver {server_cpu:5.2f} s)")
                print(f"  {'  less start-up':<30} wall {net_wall:7.2f} s   cpu {net_cpu:7.2f} s   "
                      f"= {net_wall / reference[0]:4.2f}x and {net_cpu / reference[1]:4.2f}x curl's over {scheme}")
                print(f"  {'  the call itself':<30} wall {call:7.2f} s                 "
                      f"= {call / reference[0]:4.2f}x curl's over {scheme}")
    print("  aim: wall at most 1.2x, cpu at most 2x curl's")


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

    with tempfile.TemporaryDirectory(prefix="vexa-download-bench-") as scratch, contextlib.ExitStack() as stack:
        scratch = Path(scratch)
        site = scratch / "site"
        site.mkdir()
        with open(site / "big.bin", "wb") as big:
            for _ in range(options.size_mib):
                big.write(os.urandom(1024 * 1024))
        (site / "probe.txt").write_text("probe\n")
        pki = make_pki(scratch / "pki")
        display = start_xvfb(scratch)
        stack.callback(display.stop)
        lease = lease_loopback_address()
        stack.callback(lease.release)
        tls_lease, tls_port = lease_loopback_port(ADDRESS)
        stack.callback(tls_lease.release)
        prefix = WinePrefix.copy_of(ensure_template(display), scratch / "prefix", display, scratch / "logs")
        stack.callback(prefix.remove)
        prefix.start_server()
        stack.enter_context(trusted_root(prefix, pki))
        server = start_nginx(lease.address, site, scratch / "nginx", server_config=tls_server_config(tls_port, pki))
        stack.callback(server.stop)
        bases = {"http": f"http://{lease.address}", "https": f"https://{HOST}:{tls_port}"}
        target = scratch / "download.bin"
        result = scratch / "result.txt"
        skipped = {(label, path, "https") for label, driver in drivers.items() for path in PATHS
                   if without_tls(driver, prefix, display, path, bases["https"] + "/probe.txt", result, target)}
        curl_samples = {scheme: [] for scheme in SCHEMES}
        idle = {label: [] for label in drivers}
        samples = {(label, path, scheme): [] for label in drivers for path in PATHS for scheme in SCHEMES}
        for _ in range(options.runs):
            for scheme in SCHEMES:
                fresh_target(target)
                curl_samples[scheme].append(measured(["curl", "-s", "--cacert", str(pki.ca.cert), "-o", str(target),
                                                      bases[scheme] + "/big.bin"]))
            fresh_target(target)
            for label, driver in drivers.items():
                # What a run costs before any byte moves: Wine's process start and
                # the client's start-up (proxy discovery, WinSock), with a URL it refuses.
                idle[label].append(measured(["wine", str(driver), "--out", prefix.to_windows(result), "--url", "none:"],
                                            env=path_env(prefix, display, "sockets")))
                for path in PATHS:
                    for scheme in SCHEMES:
                        if (label, path, scheme) in skipped:
                            continue
                        fresh_target(target)
                        before = wineserver_seconds(prefix.path)
                        wall, cpu = measured(["wine", str(driver), "--out", prefix.to_windows(result), "--url",
                                              bases[scheme] + "/big.bin", "--target", prefix.to_windows(target),
                                              "--size", str(size)], env=path_env(prefix, display, path))
                        if target.stat().st_size != size:
                            raise RuntimeError(f"{label}, {path}, {scheme}: {target.stat().st_size} bytes arrived")
                        # The driver times the call itself: Wine's process start and
                        # exit, which vary most on a busy machine, stay outside.
                        call = int(driver_result(result)["elapsed_ms"]) / 1000
                        fresh_target(target)
                        samples[(label, path, scheme)].append((wall, cpu, wineserver_seconds(prefix.path) - before,
                                                               call))
        curl = {scheme: best(curl_samples[scheme]) for scheme in SCHEMES}
        print_report(options, drivers, curl, idle, samples, skipped)


if __name__ == "__main__":
    main()
