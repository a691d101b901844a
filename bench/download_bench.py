#!/usr/bin/python3
"""Throughput of the download client beside curl, measured in the same run.

A 256 MiB file comes from one nginx, over plain HTTP on a loopback address
and over HTTPS on https://localhost:PORT/ (a certificate of a test CA that
the prefix's Root store trusts for the run, and that curl is given with
--cacert), with curl and through download_driver.exe under Wine for each
path: the socket engine (Wine's internet library removed) and Wine's own
WININET, in alternating rounds; the fastest round of each counts. Each
measured run follows one unmeasured warm-up run of the same command, and
each warm-up follows --settle seconds (default 3) of nothing, so that a
figure does not depend on what ran before it. A path that does not fetch a
small https:// file whole (a socket engine that answers "Tls=unavailable", a
build that cannot fetch HTTPS there) is reported "not available" for HTTPS,
with what it answered. Every run writes
a new file where none is: its download is removed (and the removal synced)
before and after the run, outside the timed part.
--before DIR (the out/ folder of another build) runs DIR's download_driver.exe
in the same rounds, so that both builds are measured in the same run.
Prints wall time and processor time of each, with the ratio to curl's over
the same scheme.

--order sets the order of the steps within a round (default: curl-http,
curl-https, start-up, sockets-http, sockets-https, wininet-http,
wininet-https); consecutive steps of the driver run for each build in turn.
Given more than once, the rounds take the orders in turn (--runs rounds in
each) and the report adds each path's fastest figure per order and how far
they spread: the order check, on one machine state. Between two runs of the
bench the machine itself moves the figures (curl's own by up to a quarter
here), so orders compared across runs compare machine states as well.

    bench/download_bench.py [--size-mib 256] [--runs 3] [--settle 3] [--before DIR] [--order STEP,... ...]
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
CURL_STEPS = tuple(f"curl-{scheme}" for scheme in SCHEMES)
START_UP = "start-up"
DRIVER_STEPS = (START_UP,) + tuple(f"{path}-{scheme}" for path in PATHS for scheme in SCHEMES)
STEPS = CURL_STEPS + DRIVER_STEPS


def step_order(text: str) -> list:
    """The steps of a round from "--order": each step once, all of them, so
    that every round measures the same work whatever the order."""
    order = [step.strip() for step in text.split(",") if step.strip()]
    unknown = [step for step in order if step not in STEPS]
    if unknown:
        raise argparse.ArgumentTypeError(f"unknown step {', '.join(unknown)} (steps: {', '.join(STEPS)})")
    if len(set(order)) != len(order) or len(order) != len(STEPS):
        missing = [step for step in STEPS if step not in order]
        raise argparse.ArgumentTypeError("name every step once" + (f" (missing: {', '.join(missing)})" if missing
                                                                  else ""))
    return order


def driver_blocks(order):
    """ORDER cut into curl steps (one each) and runs of consecutive driver
    steps, which the round walks for each build in turn."""
    blocks = []
    for step in order:
        if step in DRIVER_STEPS and blocks and blocks[-1][0] in DRIVER_STEPS:
            blocks[-1].append(step)
        else:
            blocks.append([step])
    return blocks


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


SETTLE_SECONDS = 3.0


def warmed_up(command, env=None, target: Path = None, settle: float = SETTLE_SECONDS):
    """Runs COMMAND once unmeasured before its measured run, after SETTLE
    seconds of nothing. What ran before a run changes its figure: after 1.2 s
    of anything, the internet library's plain HTTP figure doubled, and curl's
    own plain HTTP figure was a quarter higher after curl over HTTPS than
    after anything else, in every round. Identical runs then differ in the
    kernel's processor time, with the same page faults and page allocations:
    the memory the step before freed (a whole download's page cache) is still
    being taken back by the system (a virtual machine hands freed memory back
    to its host about two seconds after it is freed) while the next one runs.
    The pause lets that end, and the warm-up of the same path makes each
    measured run follow the same work: every step starts from the same state,
    whatever the order."""
    if target is not None:
        fresh_target(target)
    time.sleep(settle)
    measured(command, env=env)
    if target is not None:
        fresh_target(target)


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


def https_unavailable(driver, prefix, display, path, url, expected: bytes, result, target):
    """None when DRIVER's PATH fetches the small file URL (https://) whole;
    else why not: "Tls=unavailable" (a socket engine without TLS), or what
    the driver reported instead. A build that cannot fetch HTTPS on a path
    has no HTTPS figure there."""
    fresh_target(target)
    result.unlink(missing_ok=True)
    try:
        subprocess.run(["wine", str(driver), "--out", prefix.to_windows(result), "--url", url, "--target",
                        prefix.to_windows(target)], env=path_env(prefix, display, path), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        arrived = target.read_bytes() if target.exists() else None
    except subprocess.TimeoutExpired:
        return "the probe did not end within 300 s"
    finally:
        fresh_target(target)
    if arrived == expected:
        return None
    reported = driver_result(result) if result.exists() else {}
    diagnostic = reported.get("diagnostic", "")
    if "Tls=unavailable" in diagnostic:
        return "the path answers Tls=unavailable (no TLS in this build)"
    return (f"the probe did not arrive (status {reported.get('status', 'none')}"
            f"{', ' + diagnostic if diagnostic else ''})")


def tls_server_config(port, pki) -> str:
    """The same nginx also on https://localhost:PORT/."""
    return (f"listen {ADDRESS}:{port} ssl;\n        ssl_certificate {pki.trusted.cert};\n"
            f"        ssl_certificate_key {pki.trusted.key};")


def print_report(options, drivers, curl, idle, samples, skipped):
    print(f"Download of {options.size_mib} MiB from one nginx on loopback over HTTP and HTTPS, fastest of "
          f"{options.runs} alternating rounds, each to a new file")
    for scheme in SCHEMES:
        print(f"  {'curl, ' + scheme:<30} wall {curl[scheme][0]:7.3f} s   cpu {curl[scheme][1]:7.3f} s")
    for label in drivers:
        start_up = best(idle[label])
        print(f"  {label + ', start-up only':<30} wall {start_up[0]:7.3f} s   cpu {start_up[1]:7.3f} s   "
              f"(a refused URL)")
        for path in PATHS:
            for scheme in SCHEMES:
                name = f"{label}, t1, {path}, {scheme}"
                if (label, path, scheme) in skipped:
                    print(f"  {name:<30} not available: {skipped[(label, path, scheme)]}")
                    continue
                reference = curl[scheme]
                wall, cpu, server_cpu, _ = best(samples[(label, path, scheme)])
                call = min(sample[3] for sample in samples[(label, path, scheme)])
                net_wall, net_cpu = wall - start_up[0], cpu - start_up[1]
                print(f"  {name:<30} wall {wall:7.3f} s   cpu {cpu:7.3f} s   (wineserver {server_cpu:5.3f} s)")
                print(f"  {'  less start-up':<30} wall {net_wall:7.3f} s   cpu {net_cpu:7.3f} s   "
                      f"= {net_wall / reference[0]:4.2f}x and {net_cpu / reference[1]:4.2f}x curl's over {scheme}")
                print(f"  {'  the call itself':<30} wall {call:7.3f} s                 "
                      f"= {call / reference[0]:4.2f}x curl's over {scheme}")
    print("  aim: wall at most 1.2x, cpu at most 2x curl's")


def order_spread(figures) -> float:
    """How far the fastest figures of one path in each order lie apart: the
    slowest over the fastest, less one."""
    return max(figures) / min(figures) - 1


def print_order_check(orders, by_order):
    """Each path's fastest figure (curl's wall time, the driver's call itself)
    in each order, and their spread."""
    print(f"Order check: the fastest figure of each path in each of {len(orders)} orders, in turn within this run")
    for number, order in enumerate(orders, 1):
        print(f"  order {number}: {','.join(order)}")
    keys = sorted({(label, step) for _, step, label, _ in by_order if step != START_UP})
    for label, step in keys:
        figures = [min(figure for number, s, l, figure in by_order if (number, s, l) == (order_number, step, label))
                   for order_number in range(len(orders))]
        name = step if label == "curl" else f"{label}, {step}"
        listed = "  ".join(f"{figure:7.3f}" for figure in figures)
        print(f"  {name:<30} {listed} s   spread {order_spread(figures) * 100:4.1f} %")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size-mib", type=int, default=256)
    parser.add_argument("--runs", type=int, default=3, help="alternating rounds; the fastest of each counts")
    parser.add_argument("--before", type=Path, help="the out/ folder of another build to measure beside this one")
    parser.add_argument("--order", type=step_order, action="append", dest="orders",
                        help="the steps of a round, comma-separated, each once (default: "
                             f"{','.join(STEPS)}); consecutive driver steps run for each build in turn; "
                             "given more than once, the rounds take the orders in turn")
    parser.add_argument("--settle", type=float, default=SETTLE_SECONDS,
                        help="seconds of nothing before each step's warm-up run (default %(default)s)")
    options = parser.parse_args()
    options.orders = options.orders or [list(STEPS)]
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
        skipped = {}
        for label, driver in drivers.items():
            for path in PATHS:
                reason = https_unavailable(driver, prefix, display, path, bases["https"] + "/probe.txt",
                                           (site / "probe.txt").read_bytes(), result, target)
                if reason:
                    skipped[(label, path, "https")] = reason
        curl_samples = {scheme: [] for scheme in SCHEMES}
        idle = {label: [] for label in drivers}
        samples = {(label, path, scheme): [] for label in drivers for path in PATHS for scheme in SCHEMES}
        by_order = []   # (order number, step, label, measured figure): the order check's samples
        for round_number in range(options.runs * len(options.orders)):
            order_number = round_number % len(options.orders)
            for block in driver_blocks(options.orders[order_number]):
                if block[0] in CURL_STEPS:
                    scheme = block[0].removeprefix("curl-")
                    command = ["curl", "-s", "--cacert", str(pki.ca.cert), "-o", str(target), bases[scheme] + "/big.bin"]
                    warmed_up(command, target=target, settle=options.settle)
                    fresh_target(target)
                    curl_samples[scheme].append(measured(command))
                    by_order.append((order_number, block[0], "curl", curl_samples[scheme][-1][0]))
                    fresh_target(target)
                    continue
                for label, driver in drivers.items():
                    for step in block:
                        if step == START_UP:
                            # What a run costs before any byte moves: Wine's process start and
                            # the client's start-up (proxy discovery, WinSock), with a URL it refuses.
                            command = ["wine", str(driver), "--out", prefix.to_windows(result), "--url", "none:"]
                            warmed_up(command, env=path_env(prefix, display, "sockets"), settle=options.settle)
                            idle[label].append(measured(command, env=path_env(prefix, display, "sockets")))
                            continue
                        path, scheme = step.split("-")
                        if (label, path, scheme) in skipped:
                            continue
                        command = ["wine", str(driver), "--out", prefix.to_windows(result), "--url",
                                   bases[scheme] + "/big.bin", "--target", prefix.to_windows(target),
                                   "--size", str(size)]
                        warmed_up(command, env=path_env(prefix, display, path), target=target,
                                  settle=options.settle)
                        fresh_target(target)
                        before = wineserver_seconds(prefix.path)
                        wall, cpu = measured(command, env=path_env(prefix, display, path))
                        if target.stat().st_size != size:
                            raise RuntimeError(f"{label}, {path}, {scheme}: {target.stat().st_size} bytes arrived")
                        # The driver times the call itself: Wine's process start and
                        # exit, which vary most on a busy machine, stay outside.
                        call = int(driver_result(result)["elapsed_ms"]) / 1000
                        fresh_target(target)
                        samples[(label, path, scheme)].append((wall, cpu, wineserver_seconds(prefix.path) - before,
                                                               call))
                        by_order.append((order_number, step, label, call))
        curl = {scheme: best(curl_samples[scheme]) for scheme in SCHEMES}
        print_report(options, drivers, curl, idle, samples, skipped)
        if len(options.orders) > 1:
            print_order_check(options.orders, by_order)


if __name__ == "__main__":
    main()
