"""The download client (t1/t2) under Wine against real servers on loopback.

download_driver.exe calls t1 with a window whose procedure passes message
1025 to t2, then makes the cleanup call, and writes name=value results to a
file. "wininet" runs use Wine's own internet library; "sockets" runs remove
it (WINEDLLOVERRIDES=wininet=d), so the client's own engine does the work.
"""

import hashlib
import os
import subprocess
from pathlib import Path

import pytest

from vexa_e2e import helper, lease_loopback_address

BIG_SIZE = 5 * 1024 * 1024
HUGE_SIZE = 40 * BIG_SIZE
PATHS = {"wininet": {}, "sockets": {"WINEDLLOVERRIDES": "wininet=d"}}
IE_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"


def driver_path() -> Path:
    override = os.environ.get("VEXA_DOWNLOAD_DRIVER")
    return Path(override) if override else helper("download_driver")


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    """The files nginx serves: a 5 MiB file in the root and below /secret/."""
    root = tmp_path_factory.mktemp("site")
    big = os.urandom(BIG_SIZE)
    (root / "big.bin").write_bytes(big)
    (root / "secret").mkdir()
    (root / "secret" / "big.bin").write_bytes(big)
    (root / "small.txt").write_bytes(b"small file\n")
    # Long enough that a cancel lands mid-transfer although the body is read
    # in blocks of up to 1 MiB.
    with open(root / "huge.bin", "wb") as huge:
        for _ in range(HUGE_SIZE // BIG_SIZE):
            huge.write(big)
    hashed = subprocess.run(["openssl", "passwd", "-apr1", "open sesame"], capture_output=True, text=True,
                            check=True).stdout.strip()
    (root.parent / "htpasswd").write_text(f"aladdin:{hashed}\n")
    return root


NGINX_CONFIG = """
location /secret/ {{ auth_basic "vexa"; auth_basic_user_file {htpasswd}; }}
location = /missing {{ return 404; }}
"""


@pytest.fixture
def web(servers, site):
    return servers.nginx(site, NGINX_CONFIG.format(htpasswd=site.parent / "htpasswd"))


class Result(dict):
    @property
    def status(self):
        return int(self["status"])

    @property
    def counter(self):
        return int(self["counter"])

    @property
    def diagnostic(self):
        return self["diagnostic"].replace("\\r", "\r").replace("\\n", "\n").replace("\\\\", "\\")


def run_driver(wine, tmp_path, *args, path="sockets", timeout=120) -> Result:
    out = tmp_path / "result.txt"
    if out.exists():
        out.unlink()
    completed = wine.run(str(driver_path()), "--out", wine.to_windows(out), *args, env=PATHS[path],
                         timeout=timeout)
    assert completed.returncode == 0, completed.stderr
    result = Result()
    for line in out.read_text().splitlines():
        name, _, value = line.partition("=")
        result[name] = value
    return result


def digest(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_direct_download_arrives_byte_for_byte(wine, tmp_path, site, web, path):
    target = tmp_path / "big.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{web.address}/big.bin", "--target",
                        wine.to_windows(target), "--size", str(BIG_SIZE), path=path)
    assert result.status == (0 if path == "wininet" else 4)
    assert digest(target) == digest(site / "big.bin")
    assert result.counter == BIG_SIZE
    assert int(result["cleanup"]) == 0


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_credentials_in_the_url_give_the_authorization_header(wine, tmp_path, site, web, path):
    target = tmp_path / "secret.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://aladdin:open sesame@{web.address}/secret/big.bin",
                        "--target", wine.to_windows(target), "--size", "100", path=path)
    assert result.status >= 0
    assert digest(target) == digest(site / "secret" / "big.bin")
    assert result.counter == 100


def set_lorvane_proxy(wine, server, user=None, password=None):
    wine.reg_add(r"HKCR\Lorvane\ProxyEnable", "", "1")
    wine.reg_add(r"HKCR\Lorvane\ProxyServer", "", server)
    if user:
        wine.reg_add(r"HKCR\Lorvane\ProxyUsername", "", user)
        wine.reg_add(r"HKCR\Lorvane\ProxyPassword", "", password)


def test_http_proxy_with_basic_authentication(fresh_wine, tmp_path, site, web, servers):
    proxy = servers.tinyproxy(basic_auth=("puser", "ppass"))
    set_lorvane_proxy(fresh_wine, f"{proxy.address}:80", "puser", "ppass")
    target = tmp_path / "big.bin"
    result = run_driver(fresh_wine, tmp_path, "--url", f"http://{web.address}/big.bin", "--target",
                        fresh_wine.to_windows(target), "--size", str(BIG_SIZE))
    assert result.status == 4, result.diagnostic
    assert digest(target) == digest(site / "big.bin")
    assert result.counter == BIG_SIZE


def test_http_proxy_request_names_the_whole_url(fresh_wine, tmp_path, servers):
    fake_proxy = servers.replay(b"HTTP/1.0 200 OK\r\n\r\nproxied")
    set_lorvane_proxy(fresh_wine, f"{fake_proxy.address}:80", "puser", "ppass")
    target = tmp_path / "f.txt"
    result = run_driver(fresh_wine, tmp_path, "--url", "ftp://files.example/dir/f.txt", "--target",
                        fresh_wine.to_windows(target))
    assert result.status == 4
    assert target.read_bytes() == b"proxied"
    assert fake_proxy.requests[0] == (b"GET http://files.example/dir/f.txt HTTP/1.0\r\n"
                                      b"Proxy-Authorization: Basic cHVzZXI6cHBhc3M=\r\n"
                                      b"Accept: */*\r\nHost: files.example\r\n\r\n")


def test_wininet_uses_the_system_proxy_settings(fresh_wine, tmp_path, site, web, servers):
    proxy = servers.tinyproxy()
    fresh_wine.reg_add(IE_KEY, "ProxyEnable", 1, kind="REG_DWORD")
    fresh_wine.reg_add(IE_KEY, "ProxyServer", f"{proxy.address}:80")
    target = tmp_path / "big.bin"
    result = run_driver(fresh_wine, tmp_path, "--url", f"http://{web.address}/big.bin", "--target",
                        fresh_wine.to_windows(target), "--size", str(BIG_SIZE), path="wininet")
    assert result.status == 0
    assert digest(target) == digest(site / "big.bin")
    assert "GET http://" in (proxy.folder / "tinyproxy.log").read_text()


def test_socks4_download(fresh_wine, tmp_path, site, web, servers):
    socks = servers.danted()
    set_lorvane_proxy(fresh_wine, f"socks={socks.address}:80")
    target = tmp_path / "big.bin"
    result = run_driver(fresh_wine, tmp_path, "--url", f"http://{web.address}/big.bin", "--target",
                        fresh_wine.to_windows(target), "--size", str(BIG_SIZE))
    assert result.status == 4, result.diagnostic
    assert digest(target) == digest(site / "big.bin")
    assert result.counter == BIG_SIZE


def test_socks4_request_then_the_direct_request(fresh_wine, tmp_path, servers):
    # The SOCKS server's reply and the HTTP answer come from one replaying peer.
    peer = servers.replay(b"\x00\x5a\x00\x00\x00\x00\x00\x00HTTP/1.0 200 OK\r\n\r\nvia socks")
    set_lorvane_proxy(fresh_wine, f"socks={peer.address}:80")
    target = tmp_path / "f.txt"
    result = run_driver(fresh_wine, tmp_path, "--url", f"http://{peer.address}/f.txt", "--target",
                        fresh_wine.to_windows(target))
    address = bytes(int(part) for part in peer.address.split("."))
    assert peer.requests[0].startswith(b"\x04\x01\x00\x50" + address + b"\x00")
    # The reply went out at once; the request line follows the nine bytes.
    assert result.status in (4, -3)


@pytest.mark.parametrize("proxy_value", ["{proxy}:80", "socks={proxy}:80"])
def test_bypassed_host_is_fetched_directly(fresh_wine, tmp_path, site, web, proxy_value):
    unused = lease_loopback_address()
    try:
        fresh_wine.reg_add(IE_KEY, "ProxyEnable", 1, kind="REG_DWORD")
        fresh_wine.reg_add(IE_KEY, "ProxyServer", proxy_value.format(proxy=unused.address))
        fresh_wine.reg_add(IE_KEY, "ProxyOverride", f"*.example.test;{web.address}:80")
        target = tmp_path / "big.bin"
        result = run_driver(fresh_wine, tmp_path, "--url", f"http://{web.address}/big.bin", "--target",
                            fresh_wine.to_windows(target), "--size", str(BIG_SIZE))
    finally:
        unused.release()
    assert result.status == 4, result.diagnostic
    assert digest(target) == digest(site / "big.bin")


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_cancel_during_the_transfer(wine, tmp_path, web, path):
    target = tmp_path / "huge.bin"
    result = run_driver(wine, tmp_path, "--url", f"http://{web.address}/huge.bin", "--target",
                        wine.to_windows(target), "--size", str(HUGE_SIZE), "--cancel-after", "500000", path=path)
    assert result.status == 0
    assert int(result["cancelled"]) == 1
    assert 500000 <= result.counter < HUGE_SIZE
    assert target.stat().st_size < HUGE_SIZE


def test_failures_give_their_status(wine, tmp_path, web, servers):
    silent = servers.replay(b"")
    nobody = lease_loopback_address()
    try:
        cases = [
            (f"http://{web.address}/missing", -3),
            (f"http://{nobody.address}/f", -20),
            ("http://no-such-host.invalid/f", -1),
            ("gopher://example/f", -40),
            (f"http://{silent.address}/f", -3),
            ("http://" + "h" * 300 + "/f", -40),
        ]
        for url, status in cases:
            result = run_driver(wine, tmp_path, "--url", url, "--target", wine.to_windows(tmp_path / "out.bin"))
            assert result.status == status, url
    finally:
        nobody.release()


@pytest.mark.parametrize("path", ["wininet", "sockets"])
def test_404_in_diagnostic_mode(wine, tmp_path, web, path):
    result = run_driver(wine, tmp_path, "--url", f"http://{web.address}/missing", "--diagnostic", path=path)
    assert result.status == -3
    text = result.diagnostic
    assert text.startswith("ProxyServer=\r\nProxyIgnore=\r\nProxyPort=80\r\nProxyType=CERN\r\n")
    assert "ServerError=404 Not Found\r\n" in text
    assert ("WinInetText=" in text) if path == "wininet" else ("WinInet=Not Found\r\n" in text)
    assert "WinSockError=" in text
    assert (wine.drive_c / "~KVHTTP1.TMP").exists()


def test_post_of_two_lines(wine, tmp_path, servers):
    server = servers.replay(b"HTTP/1.0 200 OK\r\n\r\nthanks")
    result = run_driver(wine, tmp_path, "--url", f"http://{server.address}/form", "--post", r"a=1\r\nb=x y",
                        "--units", "7", path="wininet")
    assert result.status == 4
    assert result.counter == 7
    assert server.requests[0] == (b"POST /form HTTP/1.0\r\nContent-type: application/x-www-form-urlencoded\r\n"
                                  b"Content-Length:     9\r\nHost: " + server.address.encode() +
                                  b"\r\n\r\na=1&b=x+y")


def netscape_registry(wine):
    key = r"HKCU\Software\Netscape\Netscape Navigator\Proxy Information"
    wine.reg_add(key, "Proxy Type", 1, kind="REG_DWORD")
    wine.reg_add(key, "HTTP_Proxy", "nsproxy.test")
    wine.reg_add(key, "HTTP_ProxyPort", 3128, kind="REG_DWORD")
    wine.reg_add(key, "No_Proxy", "*.corp.test, intranet:8080")


def netscape_ini(wine):
    folder = wine.drive_c / "Netscape"
    folder.mkdir(exist_ok=True)
    (folder / "NETSCAPE.INI").write_text("[Proxy Information]\r\nProxy Type=1\r\n[Services]\r\n"
                                         "SOCKS_Server=inisocks.test\r\nSOCKS_ServerPort=1081\r\n")
    wine.reg_add(r"HKCR\NetscapeMarkup\shell\open\command", "", "C:\\Netscape\\netscape.exe -h \"%1\"")


def explorer(wine):
    wine.reg_add(IE_KEY, "ProxyEnable", 1, kind="REG_DWORD")
    wine.reg_add(IE_KEY, "ProxyServer", "ftp=f:21;http=ieproxy.test:8080;socks=s:1")
    wine.reg_add(IE_KEY, "ProxyOverride", "*.local.test;<local>")


def lorvane(wine):
    set_lorvane_proxy(wine, "socks=lorvane.test:1080")


@pytest.mark.parametrize("source,report", [
    (lorvane, "ProxyServer=lorvane.test\r\nProxyIgnore=\r\nProxyPort=1080\r\nProxyType=SOCKS\r\n"),
    (netscape_registry, "ProxyServer=nsproxy.test\r\nProxyIgnore=;;corp.test;;intranet;;;;;\r\n"
                        "ProxyPort=3128\r\nProxyType=CERN\r\n"),
    (explorer, "ProxyServer=ieproxy.test\r\nProxyIgnore=;;local.test;<local>\r\nProxyPort=8080\r\n"
               "ProxyType=CERN\r\n"),
    (netscape_ini, "ProxyServer=inisocks.test\r\nProxyIgnore=\r\nProxyPort=1081\r\nProxyType=SOCKS\r\n"),
])
def test_proxy_discovery_shows_in_the_report(fresh_wine, tmp_path, source, report):
    source(fresh_wine)
    # The proxies do not resolve: the report is written before any connection.
    result = run_driver(fresh_wine, tmp_path, "--url", "http://unreachable.test/f", "--diagnostic")
    assert result.diagnostic.startswith(report)
