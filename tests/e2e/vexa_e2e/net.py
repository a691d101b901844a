"""Loopback addresses for test servers.

Most test servers listen on port 80, each on its own loopback address
(127.0.0.2, 127.0.0.3, ...); those reached by a host name share 127.0.0.1
and have a port each (lease_loopback_port). An address or port is held
through a lock file for as long as the Lease lives, so parallel workers and
other test runs on the machine never share one.
"""

import fcntl
import socket
from pathlib import Path

# Machine-wide, not per checkout: two clones testing at once share the addresses.
LOCKS = Path("/tmp/vexa-e2e-loopback")


class Lease:
    def __init__(self, address: str, handle):
        self.address = address
        self._handle = handle

    def release(self):
        if self._handle:
            fcntl.flock(self._handle, fcntl.LOCK_UN)
            self._handle.close()
            self._handle = None


def _port_free(address: str, port: int) -> bool:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        try:
            probe.bind((address, port))
        except OSError:
            return False
    return True


def _try_lease(lock_name: str, address: str, port: int):
    """A Lease of ADDRESS when its lock LOCK_NAME is free (held from now on)
    and PORT is free there; else None."""
    LOCKS.mkdir(parents=True, exist_ok=True)
    handle = open(LOCKS / lock_name, "a")
    try:
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        handle.close()
        return None
    if _port_free(address, port):
        return Lease(address, handle)
    fcntl.flock(handle, fcntl.LOCK_UN)
    handle.close()
    return None


def lease_loopback_address(port: int = 80) -> Lease:
    """A loopback address whose PORT nobody else uses; release() gives it back."""
    for last in range(2, 255):
        address = f"127.0.0.{last}"
        lease = _try_lease(f"{address}.lock", address, port)
        if lease is not None:
            return lease
    raise RuntimeError(f"no loopback address with port {port} free")


# Servers reached by a host name ("localhost") share 127.0.0.1 and differ by
# port; these are above the ports that services take and below Linux's
# ephemeral range, so that no outgoing connection holds one.
PORTS = range(20443, 20643)


def lease_loopback_port(address: str = "127.0.0.1") -> tuple:
    """(Lease, port): a port of ADDRESS that nobody else uses; release() gives it back."""
    for port in PORTS:
        lease = _try_lease(f"{address}-{port}.lock", address, port)
        if lease is not None:
            return lease, port
    raise RuntimeError(f"no port of {address} free in {PORTS.start}..{PORTS.stop - 1}")
