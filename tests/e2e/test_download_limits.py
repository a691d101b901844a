"""What a server may send and how long the download client waits, under Wine.

A body cut short of its Content-Length fails and leaves no file; a body longer
than its Content-Length is taken up to that length; an undeclared body beyond
the configured size fails; Content-Length fields that disagree are refused. A
server that accepts and never answers, and a SOCKS proxy that never answers,
end the download at the deadline, a trickling server at the low-speed limit,
both of which the tests shorten through VEXA_TEST_NET_DEADLINE_MS; a complete
answer on a connection the server holds open and a SOCKS refusal end it at
once. A proxy that asks for a password shows no dialog in a quiet run. "wininet" runs use Wine's internet
library, "sockets" runs remove it so that the client's own engine does the work.
"""

import hashlib
import os
import time

import pytest

from runtime_setups import ABOVE_INSTALLED, INTERNET_TEXT, platform, runtime_env, runtime_runs  # noqa: F401
from setups import pack, payload_settings, place_in
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import IDOK, build_msi, helper, lease_loopback_address
from vexa_e2e.servers import ReplayServer, socks4_refusing_server, trickling_server

DEADLINE_MS = 2000
DEADLINE = {"VEXA_TEST_NET_DEADLINE_MS": str(DEADLINE_MS)}
PATHS = {"wininet": {}, "sockets": {"WINEDLLOVERRIDES": "wininet=d"}}
SUCCESS = {"wininet": 0, "sockets": 4}
# Wine's start of a program and its first window take seconds of their own.
SLACK_S = 20


class WatchedCaptions:
    """The captions run_watched looks for: these exact ones, and any that holds one of the parts."""

    def __init__(self, exact, parts):
        self.exact, self.parts = set(exact), tuple(parts)

    def __contains__(self, caption):
        return caption in self.exact or any(part in caption for part in self.parts)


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


def silent_runtime_setup(wine, vexapack, tmp_path, replay, route, platform):
    """A setup whose runtime download meets a server that accepts and never answers: (product, host, env)."""
    silent = replay(b"", hold=True)
    url = f"http://{silent.address}/runtime.exe"
    if route == "socks":
        wine.reg_add(r"HKCR\Lorvane\ProxyEnable", "", "1")
        wine.reg_add(r"HKCR\Lorvane\ProxyServer", "", f"socks={silent.address}:80")
        url = "http://127.0.0.1/runtime.exe"
    product, host = stalled_setup(wine, vexapack, tmp_path, url, "stalled.exe", platform)
    env = {**runtime_env(wine, "0"), **DEADLINE, **PATHS["wininet" if route == "wininet" else "sockets"]}
    return product, host, env


# Nobody presses the progress window's Cancel: only the deadline ends the wait.
@pytest.mark.parametrize("route", ["wininet", "sockets", "socks"])
def test_launcher_shows_the_internet_text_when_nothing_answers(fresh_wine, vexapack, tmp_path, replay, route,
                                                                platform):
    product, host, env = silent_runtime_setup(fresh_wine, vexapack, tmp_path, replay, route, platform)

    started = time.monotonic()
    program = fresh_wine.start(host, env=env)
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


# msiexec's own /qn typed on the command line makes the launcher quiet (no
# progress window, no Cancel) and the run unattended: the same deadline ends
# it, the Internet text goes to the log instead of a box, and the run ends
# with Windows Installer's 1603 (67 to a Linux parent).
@pytest.mark.parametrize("route", ["wininet", "sockets"])
def test_a_qn_tail_ends_at_the_deadline_without_a_box(fresh_wine, vexapack, tmp_path, replay, route, platform):
    product, host, env = silent_runtime_setup(fresh_wine, vexapack, tmp_path, replay, route, platform)

    started = time.monotonic()
    code, seen = run_watched(fresh_wine, host, "/qn", env=env, forbidden=launcher_captions(product),
                             timeout=DEADLINE_MS / 1000 + SLACK_S + 60)
    waited = time.monotonic() - started

    assert (code, seen) == (1603 % 256, [])
    assert waited < DEADLINE_MS / 1000 + SLACK_S
    lines = run_log(fresh_wine, product.name)
    assert "msiexec's UI level on the command line: unattended, as under /quiet" in lines, lines
    assert lines[-1].startswith("Run ended with exit code 1603: " + INTERNET_TEXT + " "), lines
    assert "Timeout=" in lines[-1]
    assert runtime_runs(fresh_wine) == []
    assert not product.is_installed(fresh_wine)


@pytest.fixture
def scripted():
    """scripted(start, *args) -> start(address, *args), a server on a loopback address of its own."""
    started = []

    def run(start, *args):
        lease = lease_loopback_address()
        started.append(lease)
        server = start(lease.address, *args)
        started.append(server)
        return server

    yield run
    for item in reversed(started):
        (item.release if hasattr(item, "release") else item.stop)()


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_trickling_server_ends_at_the_low_speed_limit(wine, tmp_path, scripted, path):
    # A byte every 0.3 s beats the silence deadline of 2 s forever.
    server = scripted(trickling_server, response(b"", 1_000_000), 0.3)
    target = tmp_path / "trickle.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{server.address}/f", "--target",
                        wine.to_windows(target), "--size", "1000000", path=path)
    # The socket engine sees each byte; Wine's library read waits for a whole
    # block, which the silence deadline gives up first.
    assert int(result["status"]) == (-10 if path == "sockets" else -7), result
    assert ("Timeout=slow" if path == "sockets" else "Timeout=receive") in result["diagnostic"], result
    assert not target.exists() or target.stat().st_size == 0
    assert int(result["elapsed_ms"]) < DEADLINE_MS * 2.5, result


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_complete_answer_on_a_held_connection_ends_at_once(wine, tmp_path, replay, path):
    # Smaller than the first receive block, which would otherwise wait to fill.
    body = os.urandom(5000)
    server = replay(response(body, len(body)), hold=True)
    target = tmp_path / "held.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{server.address}/f", "--target",
                        wine.to_windows(target), "--size", str(len(body)), path=path)
    assert int(result["status"]) == SUCCESS[path], result
    assert target.read_bytes() == body
    assert int(result["elapsed_ms"]) < DEADLINE_MS / 2, result


# Wine's library alone takes 0x1000 as 0, 4a096 as 4 and the first of two.
@pytest.mark.parametrize("path", ["wininet", "sockets"])
@pytest.mark.parametrize("fields", [b"Content-Length: 5\r\nContent-Length: 50\r\n", b"Content-Length: 0x1000\r\n",
                                    b"Content-Length: 4a096\r\n"])
def test_invalid_or_conflicting_content_lengths_are_refused(wine, tmp_path, replay, path, fields):
    server = replay(b"HTTP/1.0 200 OK\r\n" + fields + b"\r\n" + b"x" * 50)
    target = tmp_path / "conflict.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{server.address}/f", "--target",
                        wine.to_windows(target), "--size", "50", path=path)
    assert int(result["status"]) == -8, result
    assert "BodyLength=invalid" in result["diagnostic"]
    assert not target.exists()


@pytest.mark.parametrize("code", [91, 92, 93])
def test_socks_refusal_ends_at_once_naming_the_code(fresh_wine, tmp_path, scripted, code):
    socks = scripted(socks4_refusing_server, code)
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyEnable", "", "1")
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyServer", "", f"socks={socks.address}:80")
    result = run_driver(fresh_wine, tmp_path, "--url", "http://127.0.0.1:8080/f", "--target",
                        fresh_wine.to_windows(tmp_path / "f.bin"))
    assert int(result["status"]) == -9, result
    assert f"SocksRefused={code}" in result["diagnostic"]
    assert int(result["elapsed_ms"]) < DEADLINE_MS / 2, result
    # The CONNECT named the URL's port.
    assert socks.requests and socks.requests[0][:4] == b"\x04\x01\x1f\x90"


PROXY_407 = (b"HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"vexa\"\r\n"
             b"Content-Length: 0\r\n\r\n")
INTERNET_SETTINGS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


# The library's password dialog would wait for a user outside every
# deadline. A payload's launcher is quiet only by a /q typed on the command
# line, which makes the run unattended: no dialog and no box of the
# launcher's, the socket engine tries the proxy too, and the Internet text
# goes to the log with Windows Installer's 1603 (67 to a Linux parent).
def test_proxy_asking_for_a_password_in_a_quiet_run_shows_no_dialog(fresh_wine, vexapack, tmp_path, replay,
                                                                     platform):
    proxy = replay(PROXY_407)
    fresh_wine.reg_add(INTERNET_SETTINGS, "ProxyEnable", 1, kind="REG_DWORD")
    fresh_wine.reg_add(INTERNET_SETTINGS, "ProxyServer", f"{proxy.address}:80")
    product, host = stalled_setup(fresh_wine, vexapack, tmp_path, "http://127.0.0.1/runtime.exe", "proxied.exe",
                                  platform)
    env = {**runtime_env(fresh_wine, "0"), **DEADLINE}

    dialogs = ("uthenticat", "assword")
    code, seen = run_watched(fresh_wine, host, "/qn", env=env, timeout=SLACK_S + 60,
                             forbidden=WatchedCaptions(launcher_captions(product), dialogs))

    assert (code, seen) == (1603 % 256, [])
    lines = run_log(fresh_wine, product.name)
    assert lines[-1].startswith("Run ended with exit code 1603: " + INTERNET_TEXT + " "), lines
    # The last line's cause is cut short; the box's whole text is its Message line.
    log = "\n".join(lines)
    assert "Message: " + INTERNET_TEXT in log, lines
    assert "ProxyAuth=407" in log and "407 Proxy Authentication Required" in log, lines
    # Both paths asked the proxy.
    assert len(proxy.requests) >= 2, proxy.requests
    assert runtime_runs(fresh_wine) == []
