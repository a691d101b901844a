"""Running setup.exe as a deployment system does, for the unattended tests.

    run_watched(prefix, host, *args, forbidden, env=None, timeout=240) -> (exit code, [windows seen])
        runs the launcher to its end (killing it after `timeout` seconds) and
        lists every visible top-level window whose caption is in `forbidden`
        while it ran
    launcher_captions(product) -> the captions of every window the launcher can open
    run_log(prefix, name) -> the lines of the one log named "<name> Setup <time>.log", without stamps
"""

import time

from vexa_e2e import WineTimeout

STAMP_LENGTH = len("2026-12-18 20:30:15.123 ")


def launcher_captions(product) -> set:
    return {product.name, "Install", "Enter Password", "Select Language", "Vexa Setup"}


def run_watched(prefix, host, *args, forbidden, env=None, timeout=240):
    program = prefix.start(host, *args, env=env)
    seen = []
    deadline = time.monotonic() + timeout
    try:
        while program.poll() is None:
            if time.monotonic() > deadline:
                raise WineTimeout(f"setup.exe {' '.join(args)} did not end within {timeout} s; "
                                  f"windows: {prefix.ui.windows()}")
            seen += [window for window in prefix.ui.windows() if window[0] in forbidden and window not in seen]
            time.sleep(0.2)
        return program.wait(timeout=5), seen
    finally:
        program.kill()


def run_log(prefix, name) -> list:
    logs = sorted(prefix.drive_c.glob(f"users/**/{name} Setup *.log"))
    assert len(logs) == 1, (logs, [p.name for p in prefix.drive_c.glob("users/*/Temp/*.log")])
    text = logs[0].read_bytes().decode("latin-1")
    logs[0].unlink()   # the next run of the same product starts a new one
    return [line[STAMP_LENGTH:] for line in text.splitlines()]
