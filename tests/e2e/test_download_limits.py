"""What a server may send and how long the download client waits, under Wine.

A body cut short of its Content-Length fails and leaves no file; a body longer
than its Content-Length is taken up to that length; an undeclared body beyond
the configured size fails. A server that accepts and never answers, and a SOCKS
proxy that never answers, end the download at the deadline, which the tests
shorten through VEXA_TEST_NET_DEADLINE_MS. "wininet" runs use Wine's internet
library, "sockets" runs remove it so that the client's own engine does the work.
"""

import hashlib
import os
import time

import pytest

from runtime_setups import ABOVE_INSTALLED, INTERNET_TEXT, platform, runtime_env, runtime_runs  # noqa: F401
from setups import pack, payload_settings, place_in
from vexa_e2e import IDOK, build_msi, helper, lease_loopback_address
from vexa_e2e.servers import ReplayServer

DEADLINE_MS = 2000
DEADLINE = {"VEXA_TEST_NET_DEADLINE_MS": str(DEADLINE_MS)}
PATHS = {"wininet": {}, "sockets": {"WINEDLLOVERRIDES": "wininet=d"}}
SUCCESS = {"wininet": 0, "sockets": 4}
# Wine's start of a program and its first window take seconds of their own.
SLACK_S = 20


@pytest.fixture
def replay():
    """replay(reply, hold=False) -> a ReplayServer on a loopback address of its own."""
    started = []

    def start(reply: bytes, hold: bool = False) -> ReplayServer:
        lease = lease_loopback_address()
        started.append(lease)
        server = ReplayServer(lease.address, reply, hold=hold)
        started.append(server)
        return server

    yield start
    for item in reversed(started):
        (item.release if hasattr(item, "release") else item.stop)()


def run_driver(wine, tmp_path, *args, path="sockets"):
    out = tmp_path / "result.txt"
    out.unlink(missing_ok=True)
    completed = wine.run(str(helper("download_driver")), "--out", wine.to_windows(out), *args,
                         env={**PATHS[path], **DEADLINE}, timeout=120)
    assert completed.returncode == 0, completed.stderr
    result = dict(line.partition("=")[::2] for line in out.read_text().splitlines())
    result["diagnostic"] = result["diagnostic"].replace("\\r", "\r").replace("\\n", "\n")
    return result


def response(body: bytes, declared=None) -> bytes:
    head = b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n"
    if declared is not None:
        head += b"Content-Length: %d\r\n" % declared
    return head + b"\r\n" + body


BODY_SIZE = 2621440
# name: (bytes sent, Content-Length or None, configured size, bytes stored or None for no file, line)
BODY_CASES = {
    # The whole body arrives with the close, well over one receive block.
    "whole": (BODY_SIZE, BODY_SIZE, BODY_SIZE, BODY_SIZE, ""),
    "cut short": (1079237, BODY_SIZE, BODY_SIZE, None, "BodyLength=short"),
    "longer than declared": (BODY_SIZE, 100000, 100000, 100000, ""),
    "undeclared, beyond the size": (BODY_SIZE, None, 100000, None, "BodyLength=long"),
}


@pytest.mark.parametrize("path", ["wininet", "sockets"])
@pytest.mark.parametrize("case", list(BODY_CASES))
def test_body_length(wine, tmp_path, replay, path, case):
    sent, declared, size, stored, line = BODY_CASES[case]
    body = os.urandom(sent)
    server = replay(response(body, declared))
    target = tmp_path / "body.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{server.address}/f", "--target",
                        wine.to_windows(target), "--size", str(size), path=path)
    status = int(result["status"])
    if stored is None:
        assert status < 0, result
        assert not target.exists()
    else:
        assert status == SUCCESS[path], result
        assert hashlib.sha256(target.read_bytes()).digest() == hashlib.sha256(body[:stored]).digest()
        assert int(result["counter"]) == size
    assert line in result["diagnostic"]


@pytest.mark.parametrize("path", ["wininet", "sockets"])
@pytest.mark.parametrize("stall", ["before the answer", "mid-body"])
def test_stalled_server_ends_at_the_deadline(wine, tmp_path, replay, path, stall):
    reply = b"" if stall == "before the answer" else response(os.urandom(40000), 100000)
    server = replay(reply, hold=True)
    target = tmp_path / "stalled.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{server.address}/f", "--target",
                        wine.to_windows(target), "--size", "100000", path=path)
    assert int(result["status"]) == -7, result
    assert "Timeout=receive" in result["diagnostic"]
    assert not target.exists() or target.stat().st_size == 0
    # One deadline, not one per path.
    assert DEADLINE_MS * 0.9 <= int(result["elapsed_ms"]) < DEADLINE_MS * 1.9, result


def test_silent_socks_proxy_ends_at_the_deadline(fresh_wine, tmp_path, replay):
    socks = replay(b"", hold=True)
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyEnable", "", "1")
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyServer", "", f"socks={socks.address}:80")
    result = run_driver(fresh_wine, tmp_path, "--url", "http://127.0.0.1/f", "--target",
                        fresh_wine.to_windows(tmp_path / "f.bin"))
    assert int(result["status"]) == -7, result
    assert "Timeout=receive" in result["diagnostic"]
    assert DEADLINE_MS * 0.9 <= int(result["elapsed_ms"]) < DEADLINE_MS * 1.9, result
    assert socks.requests and socks.requests[0][:2] == b"\x04\x01"


def stalled_setup(wine, vexapack, tmp_path, url, name, platform):
    product = build_msi(name="VexaStalled" + name.split(".")[0].capitalize() + platform.family)
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                **{platform.key("Url"): url, platform.key("Size"): 100000})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name=name))
    return product, host


# A quiet launcher (/qn) has no progress window and no Cancel: only the deadline ends its wait.
@pytest.mark.parametrize("route, args", [("wininet", ()), ("sockets", ()), ("socks", ()),
                                         ("wininet", ("/qn",)), ("sockets", ("/qn",))])
def test_launcher_shows_the_internet_text_when_nothing_answers(fresh_wine, vexapack, tmp_path, replay, route, args,
                                                                platform):
    silent = replay(b"", hold=True)
    url = f"http://{silent.address}/runtime.exe"
    if route == "socks":
        fresh_wine.reg_add(r"HKCR\Lorvane\ProxyEnable", "", "1")
        fresh_wine.reg_add(r"HKCR\Lorvane\ProxyServer", "", f"socks={silent.address}:80")
        url = "http://127.0.0.1/runtime.exe"
    product, host = stalled_setup(fresh_wine, vexapack, tmp_path, url, "stalled.exe", platform)
    env = {**runtime_env(fresh_wine, "0"), **DEADLINE, **PATHS["wininet" if route == "wininet" else "sockets"]}

    started = time.monotonic()
    program = fresh_wine.start(host, *args, env=env)
    try:
        assert fresh_wine.ui.wait("Install", timeout=DEADLINE_MS / 1000 + SLACK_S), fresh_wine.ui.windows()
        waited = time.monotonic() - started
        text = fresh_wine.ui.message_text("Install")
        fresh_wine.ui.click("Install", IDOK)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()

    assert text.startswith(INTERNET_TEXT + " "), text
    assert "Timeout=" in text
    assert waited < DEADLINE_MS / 1000 + SLACK_S
    assert runtime_runs(fresh_wine) == []
    assert not product.is_installed(fresh_wine)
