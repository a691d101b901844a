"""Downloaded runtimes under Wine: a signed runtime from the local HTTP server
runs (through WININET, and through the socket engine with WININET removed),
also from a URL with a port and from a server that keeps the connection open;
an unsigned or altered one, a short body and a 404 show the Internet text.
Each in the form of both platform families: the launcher fetches the URL of
the family it runs on."""

import re
import subprocess

import pytest

from setups import pack, payload_settings, place_in, placed_package
from runtime_setups import ABOVE_INSTALLED, INTERNET_TEXT, closed_install_box, download_env, platform, runtime_copy, runtime_env, runtime_runs  # noqa: F401
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import build_msi, lease_loopback_address
from vexa_e2e.servers import ReplayServer, start_nginx

BODY = 1_100_000


def sign(folder, source, target):
    key, cert = folder / "key.pem", folder / "cert.pem"
    if not cert.exists():
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                        str(cert), "-days", "2", "-subj", "/CN=Vexa Test Runtime"],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-n", "Vexa Test Runtime",
                    "-in", str(source), "-out", str(target)],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return target


def runtimes(folder):
    """The server's files: signed, unsigned, altered (one byte changed after signing), short."""
    work = folder / "work"
    padded = runtime_copy(work, "padded.exe", BODY - runtime_copy(work, "plain.exe").stat().st_size)
    root = folder / "www"
    root.mkdir()
    sign(work, padded, root / "signed.exe")
    (root / "unsigned.exe").write_bytes(padded.read_bytes())
    altered = bytearray((root / "signed.exe").read_bytes())
    altered[BODY // 2] ^= 0x01
    (root / "altered.exe").write_bytes(altered)
    sign(work, runtime_copy(work, "small.exe", 990_000 - runtime_copy(work, "plain.exe").stat().st_size),
         root / "short.exe")
    return root


def leftover_runtimes(prefix):
    return sorted((prefix.drive_c / "users").rglob("KVB*.exe"))


def download_setup(wine, vexapack, tmp_path, servers, name, file, platform):
    product = build_msi(name="VexaDownload" + file.split(".")[0].capitalize() + platform.family)
    server = servers.nginx(runtimes(tmp_path))
    url = f"http://{server.address}/{file}"
    # msiexec's /qn comes from the block, not the command line: the launcher is
    # then not quiet, and its progress window takes the socket engine's events.
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                **{platform.key("Url"): url, platform.key("Size"): BODY})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name=name))
    return product, host


@pytest.mark.parametrize("library", ["wininet", "sockets"])
def test_signed_download_runs_and_the_product_installs(wine, vexapack, tmp_path, servers, library, platform):
    product, host = download_setup(wine, vexapack, tmp_path, servers, "setup.exe", "signed.exe", platform)
    env = download_env(wine, library)

    placed_package(wine, product).unlink(missing_ok=True)

    assert wine.run(host, env=env, timeout=240).returncode == 0
    [run] = runtime_runs(wine)
    assert run.args == "/q /r:n"
    assert run.size > BODY
    assert not wine.to_host(run.path).exists()
    assert_handed_over(wine, product, library)


def assert_handed_over(wine, product, library):
    if library == "sockets":
        # Wine's msi.dll imports wininet, so with the library removed msiexec
        # cannot start: the package placed after the runtime is what shows here.
        assert placed_package(wine, product).exists()
    else:
        assert product.is_installed(wine)


@pytest.mark.parametrize("library", ["wininet", "sockets"])
@pytest.mark.parametrize("file, diagnostic", [
    ("unsigned.exe", "Signature=0x800B0100\r\n"),
    ("altered.exe", "Signature=0x80096010\r\n"),
    ("short.exe", ""),
    ("missing.exe", "404"),
])
def test_refused_download_shows_the_internet_text(wine, vexapack, tmp_path, servers, file, diagnostic, library,
                                                 platform):
    product, host = download_setup(wine, vexapack, tmp_path, servers, "setup.exe", file, platform)
    before = leftover_runtimes(wine)
    env = download_env(wine, library)

    text = closed_install_box(wine, host, env)

    assert text.startswith(INTERNET_TEXT + " ")
    assert diagnostic.strip() in text
    assert runtime_runs(wine) == []
    assert leftover_runtimes(wine) == before
    assert not product.is_installed(wine)


# Only a /q typed on the command line makes a payload's launcher quiet, and
# it makes the run unattended as well: the launcher ends with msiexec's own
# code, which Wine's msiexec without its internet library makes a failure.
@pytest.mark.parametrize("library", ["wininet", "sockets"])
def test_quiet_launcher_downloads_without_a_progress_window(wine, vexapack, tmp_path, servers, library, platform):
    product, host = download_setup(wine, vexapack, tmp_path, servers, "quiet.exe", "signed.exe", platform)
    env = download_env(wine, library)

    placed_package(wine, product).unlink(missing_ok=True)
    for earlier in wine.drive_c.glob(f"users/**/{product.name} Setup *.log"):
        earlier.unlink()   # the same product's other runs in this prefix

    code, seen = run_watched(wine, host, "/qn", env=env, forbidden=launcher_captions(product), timeout=120)

    assert seen == []
    assert [run.args for run in runtime_runs(wine)] == ["/q /r:n"]
    assert_handed_over(wine, product, library)
    lines = run_log(wine, product.name)
    ended = re.fullmatch(r"Run ended with exit code (-?\d+): msiexec ended with exit code (\d+)(; .*)?", lines[-1])
    assert ended and int(ended[1]) % 2**32 == int(ended[2]), lines
    assert code == int(ended[1]) % 256
    if library == "wininet":
        assert code == 0


@pytest.fixture
def leased():
    """leased(port) -> a loopback address whose PORT is free, given back at the end."""
    leases = []

    def lease(port=80):
        leases.append(lease_loopback_address(port))
        return leases[-1].address

    yield lease
    for item in leases:
        item.release()


@pytest.mark.parametrize("library", ["wininet", "sockets"])
def test_runtime_url_with_a_port_is_fetched_from_that_port(wine, vexapack, tmp_path, leased, library, platform):
    address = leased(8080)
    server = start_nginx(address, runtimes(tmp_path), tmp_path / "nginx", port=8080)
    try:
        product = build_msi(name="VexaDownloadPort" + platform.family)
        settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                    **{platform.key("Url"): f"http://{address}:8080/signed.exe",
                                       platform.key("Size"): BODY})
        host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name="port.exe"))
        env = download_env(wine, library)
        placed_package(wine, product).unlink(missing_ok=True)

        assert wine.run(host, env=env, timeout=240).returncode == 0
    finally:
        server.stop()
    [run] = runtime_runs(wine)
    assert run.size > BODY
    assert_handed_over(wine, product, library)
    assert "GET /signed.exe" in (tmp_path / "nginx" / "access.log").read_text()


# The whole runtime with its Content-Length on a connection that the server
# keeps open: the download ends with the body, not at the silence deadline.
def test_runtime_from_a_held_connection_installs_at_once(wine, vexapack, tmp_path, leased, platform):
    body = (runtimes(tmp_path) / "signed.exe").read_bytes()
    reply = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body
    server = ReplayServer(leased(), reply, hold=True)
    try:
        product = build_msi(name="VexaDownloadHeld" + platform.family)
        settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                    **{platform.key("Url"): f"http://{server.address}/signed.exe",
                                       platform.key("Size"): BODY})
        host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name="held.exe"))
        env = {**runtime_env(wine, "0"), "WINEDLLOVERRIDES": "wininet=d", "VEXA_TEST_NET_DEADLINE_MS": "2000"}
        placed_package(wine, product).unlink(missing_ok=True)

        assert wine.run(host, env=env, timeout=240).returncode == 0
    finally:
        server.stop()
    assert [run.args for run in runtime_runs(wine)] == ["/q /r:n"]
    assert placed_package(wine, product).exists()


# The password of a runtime URL, whatever characters the download client
# takes into it, and a password property quoted the msiexec way, never reach
# the run's log.
def test_the_log_holds_neither_url_nor_property_secret(wine, vexapack, tmp_path, servers, platform):
    server = servers.nginx(runtimes(tmp_path))
    product = build_msi(name="VexaDownloadSecrets" + platform.family)
    settings = payload_settings(product, ProductName="Vexa Secrets", RuntimeVersion=ABOVE_INSTALLED,
                                CmdLine='/qn DBPASSWORD="a ""b"" t0ps3cret" NEXT=1',
                                **{platform.key("Url"): f"http://bob:s3cr?et x@{server.address}/signed.exe",
                                   platform.key("Size"): BODY})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name="secrets.exe"))
    for log in wine.drive_c.glob("users/**/Vexa Secrets Setup *.log"):
        log.unlink()

    assert wine.run(host, env=runtime_env(wine, "0"), timeout=240).returncode == 0
    assert len(runtime_runs(wine)) == 1
    [log] = wine.drive_c.glob("users/**/Vexa Secrets Setup *.log")
    text = log.read_bytes().decode("latin-1")
    assert f"Download http://***@{server.address}/signed.exe: " in text, text
    assert 'DBPASSWORD="***" NEXT=1' in text, text
    for secret in ("s3cr", "et x", "t0ps3cret", '""b""'):
        assert secret not in text, text
