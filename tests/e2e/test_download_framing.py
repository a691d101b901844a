"""How the download client reads an answer's framing under Wine: chunked
bodies, redirects (relative, absolute, a loop, https:// to http://), interim
1xx answers and an answer without a status line, on both paths ("wininet":
Wine's internet library; "sockets": the client's own engine, WININET
removed); over TLS, redirects from one https:// server to the next, a
handshake trickled a byte at a time and a body ended by close_notify alone. Short test deadlines keep every wait brief."""

import time

import pytest

from vexa_e2e import helper, lease_loopback_address
from vexa_e2e.servers import ReplayServer, ScriptedServer, routing_server
from vexa_e2e.tls import TlsServers, make_pki, trusted_root

DEADLINE = {"VEXA_TEST_NET_DEADLINE_MS": "2000"}
PATHS = {"wininet": {}, "sockets": {"WINEDLLOVERRIDES": "wininet=d"}}
SUCCESS = {"wininet": 0, "sockets": 4}
CHUNKED = (b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n"
           b"4\r\nWiki\r\n5;ext=1\r\npedia\r\n0\r\nX-Trailer: 1\r\n\r\n")


@pytest.fixture
def loopback():
    """loopback(start) -> start(address) on a loopback address of its own."""
    started = []

    def serve(start):
        lease = lease_loopback_address()
        started.append(lease)
        server = start(lease.address)
        started.append(server)
        return server

    yield serve
    for item in reversed(started):
        (item.release if hasattr(item, "release") else item.stop)()


def run_driver(wine, tmp_path, url, size=None, path="sockets"):
    out = tmp_path / "result.txt"
    out.unlink(missing_ok=True)
    target = tmp_path / "out.bin"
    target.unlink(missing_ok=True)
    args = ["--out", wine.to_windows(out), "--url", url, "--target", wine.to_windows(target)]
    if size is not None:
        args += ["--size", str(size)]
    completed = wine.run(str(helper("download_driver")), *args, env={**PATHS[path], **DEADLINE}, timeout=120)
    assert completed.returncode == 0, completed.stderr
    result = dict(line.partition("=")[::2] for line in out.read_text().splitlines())
    result["status"] = int(result["status"])
    result["diagnostic"] = result["diagnostic"].replace("\\r", "\r").replace("\\n", "\n")
    result["file"] = target.read_bytes() if target.exists() else None
    return result


def show(result) -> str:
    return f"status {result['status']}, {result['diagnostic']!r}, file {(result['file'] or b'')[:80]!r}"


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_a_chunked_answer_is_saved_decoded(wine, tmp_path, loopback, path):
    server = loopback(lambda address: ReplayServer(address, CHUNKED))
    result = run_driver(wine, tmp_path, f"http://{server.address}/f", path=path)
    assert result["status"] == SUCCESS[path], show(result)
    assert result["file"] == b"Wikipedia"


# On the socket engine only: Wine's library hands on the data of a chunked
# body cut before its last chunk as a whole body and reports nothing; a read
# that the library fails (Windows reports such a cut so) ends the download as
# any failed read does (the host tests' Deadlines.LibraryReadFailureIsAFailure).
def test_a_chunked_body_cut_before_its_last_chunk_is_refused(wine, tmp_path, loopback):
    cut = b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n"
    server = loopback(lambda address: ReplayServer(address, cut))
    result = run_driver(wine, tmp_path, f"http://{server.address}/f")
    assert result["status"] == -5
    assert "Chunked=cut" in result["diagnostic"]
    assert result["file"] is None


def redirect(location: str, code: int = 302) -> bytes:
    return b"HTTP/1.1 %d Moved\r\nLocation: %s\r\nContent-Length: 9\r\n\r\nerror page" % (code, location.encode())


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_redirects_relative_and_absolute_lead_to_the_file(wine, tmp_path, loopback, path):
    mirror = loopback(lambda address: routing_server(address, {"/files/redist.exe": b"HTTP/1.0 200 OK\r\n\r\nredist"}))
    origin = loopback(lambda address: routing_server(address, {
        "/go": redirect("short/../hop", 301),
        "/hop": redirect(f"http://{mirror.address}/files/redist.exe", 307),
    }))
    result = run_driver(wine, tmp_path, f"http://{origin.address}/go", path=path)
    assert result["status"] == SUCCESS[path], show(result)
    assert result["file"] == b"redist"
    assert [r.split(b"\r\n")[0] for r in origin.requests] == [b"GET /go HTTP/1.0", b"GET /hop HTTP/1.0"] or \
        path == "wininet"
    assert mirror.requests


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_a_redirect_loop_ends_without_a_file(wine, tmp_path, loopback, path):
    server = loopback(lambda address: routing_server(address, {"/loop": redirect("/loop")}))
    result = run_driver(wine, tmp_path, f"http://{server.address}/loop", path=path)
    assert result["status"] < 0, show(result)
    assert result["file"] is None
    if path == "sockets":
        assert result["status"] == -12
        assert "Redirect=too many" in result["diagnostic"]
        assert len(server.requests) == 6


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_interim_answers_before_the_final_one_are_skipped(wine, tmp_path, loopback, path):
    reply = (b"HTTP/1.1 102 Processing\r\n\r\nHTTP/1.1 104 Upload Resumption Supported\r\n\r\n"
             b"HTTP/1.1 200 OK\r\nContent-Length: 6, 6\r\n\r\nfinal!")
    server = loopback(lambda address: ReplayServer(address, reply))
    result = run_driver(wine, tmp_path, f"http://{server.address}/f", path=path)
    # Wine's library reports the 102 as the answer; the socket engine then
    # fetches the file (status 4) as it does after any refusal of the library.
    assert result["status"] == 4, show(result)
    assert result["file"] == b"final!"


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_an_answer_without_a_status_line_is_no_download(wine, tmp_path, loopback, path):
    server = loopback(lambda address: ReplayServer(address, b"just some bytes, no status line"))
    result = run_driver(wine, tmp_path, f"http://{server.address}/f", size=1000, path=path)
    assert result["status"] < 0, show(result)
    assert result["file"] is None


# --- over TLS -----------------------------------------------------------

@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    return make_pki(tmp_path_factory.mktemp("pki"))


@pytest.fixture(scope="module")
def trusting_wine(wine, pki):
    with trusted_root(wine, pki):
        yield wine


@pytest.fixture
def tls_servers(tmp_path, pki):
    started = TlsServers(tmp_path / "servers", pki)
    yield started
    started.stop_all()


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_a_redirect_from_https_to_http_is_refused(trusting_wine, tmp_path, loopback, tls_servers, path):
    plain = loopback(lambda address: ReplayServer(address, b"HTTP/1.0 200 OK\r\n\r\nunprotected"))
    server = tls_servers.reply(redirect(f"http://{plain.address}/f"))
    result = run_driver(trusting_wine, tmp_path, server.url("f"), path=path)
    assert result["status"] < 0, show(result)
    assert result["file"] is None
    assert not plain.requests
    if path == "sockets":
        assert result["status"] == -12
        assert "Redirect=https to http" in result["diagnostic"]


# The library path opens https:// without the library's redirects and
# follows them itself: two hops from one https:// server to the next.
@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_https_redirects_lead_to_the_file(trusting_wine, tmp_path, tls_servers, path):
    final = tls_servers.reply(b"HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\nsecure file")
    hop = tls_servers.reply(redirect(final.url("dl/file"), 308))
    first = tls_servers.reply(redirect(hop.url("go"), 302))
    result = run_driver(trusting_wine, tmp_path, first.url("start"), path=path)
    assert result["status"] == SUCCESS[path], show(result)
    assert result["file"] == b"secure file"
    assert [r.split(b"\r\n")[0] for r in final.requests] == [b"GET /dl/file HTTP/1.0"] or path == "wininet"
    assert hop.requests and final.requests


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_close_notify_ends_a_body_without_a_length(trusting_wine, tmp_path, tls_servers, path):
    server = tls_servers.reply(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + b"n" * 70000)
    result = run_driver(trusting_wine, tmp_path, server.url("f"), path=path)
    assert result["status"] == SUCCESS[path], show(result)
    assert result["file"] == b"n" * 70000


def test_a_handshake_trickled_a_byte_at_a_time_ends_at_the_low_speed_limit(wine, tmp_path, loopback):
    # A TLS record header that announces a long handshake record, then one
    # byte of it every 50 ms: every byte restarts the silence deadline, and
    # no record ever completes.
    def trickle(connection, server):
        connection.settimeout(5)
        connection.recv(4096)
        connection.sendall(b"\x16\x03\x03\x40\x00")
        while server.running:
            connection.sendall(b"\x02")
            time.sleep(0.05)

    server = loopback(lambda address: ScriptedServer(address, trickle))
    started = time.monotonic()
    result = run_driver(wine, tmp_path, f"https://{server.address}:80/f", path="sockets")
    assert result["status"] == -10, show(result)
    assert "Timeout=slow" in result["diagnostic"]
    assert time.monotonic() - started < 30
    assert result["file"] is None
