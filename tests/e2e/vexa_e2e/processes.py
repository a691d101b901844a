"""Ending the helper programs the bed starts (Xvfb, test servers, prefixes),
also when a run is interrupted.

Every helper runs in a session of its own, so that a test's kill of one
program's group never reaches another; a Ctrl-C or a CI cancel sent to the
run's process group does not reach them either. So each helper is kept in a
list of this process while it lives, with the way to end it at once, and
end_everything() ends what is still listed: the fixtures' own stops have
run by then unless the run was interrupted.
"""

import atexit
import itertools
import os
import signal
import subprocess

_live = {}
_numbers = itertools.count()


def keep(end) -> int:
    """Lists a helper; END() ends it at once. Returns the number forget() takes."""
    number = next(_numbers)
    _live[number] = end
    return number


def forget(number):
    _live.pop(number, None)


def kill_group(process: subprocess.Popen):
    """Kills the session a helper was started in (the helper and all it started)."""
    if process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def keep_process(process: subprocess.Popen) -> int:
    return keep(lambda: kill_group(process))


def end_everything() -> int:
    """Ends every helper still listed, the last started first; returns how many."""
    ended = 0
    while _live:
        number = max(_live)
        end = _live.pop(number)
        try:
            end()
        except Exception:  # one helper that will not end must not keep the others alive
            pass
        ended += 1
    return ended


atexit.register(end_everything)


def end_process(process: subprocess.Popen, grace: float = 10):
    """Terminates a running process, and kills it when it has not ended after grace seconds."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


class Interrupted(KeyboardInterrupt):
    pass


def stop_on_signals():
    """SIGTERM and SIGHUP end the run as Ctrl-C does (pytest then tears its
    fixtures down); a second signal while that runs is ignored, so the
    teardown itself is not cut short."""
    def interrupt(signum, _frame):
        for name in ("SIGINT", "SIGTERM", "SIGHUP"):
            signal.signal(getattr(signal, name), signal.SIG_IGN)
        raise Interrupted(f"interrupted by {signal.Signals(signum).name}")

    for name in ("SIGINT", "SIGTERM", "SIGHUP"):
        signal.signal(getattr(signal, name), interrupt)
