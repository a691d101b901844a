"""Ending the helper programs the bed starts (Xvfb, test servers)."""

import subprocess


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
