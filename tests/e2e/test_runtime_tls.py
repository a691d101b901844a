"""Runtimes over https:// under Wine with a CA that the prefix trusts (put
into its LocalMachine Root store for the module, taken out after): fetched
directly, through tinyproxy's CONNECT and through dante's SOCKS4; refused
for a CA nobody trusts, for a certificate of another host name and for a
TLS stream cut short; and refused before any connection when the socket
engine has no TLS provider. Over WININET and over the socket engine
(WININET removed) where both apply."""

import re
import subprocess
import time

import pytest

from setups import pack, payload_settings, place_in, placed_package
from runtime_setups import (ABOVE_INSTALLED, INTERNET_TEXT, closed_install_box, download_env, runtime_runs,
                            skip_https_in_a_nine_x_pass)
from test_runtime_download import BODY, assert_handed_over, runtimes
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import IDOK, build_msi
from vexa_e2e.tls import TlsServers, make_pki, trusted_root

IE_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
PROXY_USER, PROXY_PASSWORD = "tunnel", "s3cret-tunnel"

LIBRARIES = ["wininet", "sockets"]


@pytest.fixture(scope="module")
def pki(tmp_path_factory):
    return make_pki(tmp_path_factory.mktemp("pki"))


@pytest.fixture(scope="module")
def site(tmp_path_factory):
    return runtimes(tmp_path_factory.mktemp("site"))


# The launcher's cases skip in a 9x pass before any prefix is touched; the
# bed's own test (curl) takes neither fixture and runs in every pass.
@pytest.fixture(scope="module")
def trusting_wine(pki, request):
    skip_https_in_a_nine_x_pass()
    wine = request.getfixturevalue("wine")
    with trusted_root(wine, pki):
        yield wine


@pytest.fixture
def trusting_fresh_wine(pki, request):
    """A prefix of the test's own (its proxy settings go with it) that trusts the test CA."""
    skip_https_in_a_nine_x_pass()
    fresh_wine = request.getfixturevalue("fresh_wine")
    with trusted_root(fresh_wine, pki):
        yield fresh_wine


@pytest.fixture
def tls_servers(tmp_path, pki):
    started = TlsServers(tmp_path / "servers", pki)
    yield started
    started.stop_all()


def https_setup(prefix, vexapack, tmp_path, url, name):
    product = build_msi(name=name)
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn", RuntimeNTUrl=url,
                                RuntimeSizeNT=BODY)
    host, _ = place_in(prefix, pack(vexapack, tmp_path, settings, name="tls.exe"))
    placed_package(prefix, product).unlink(missing_ok=True)
    return product, host


def run_to_the_end(prefix, host, library, answer=None):
    """Runs host to its end (exit code 0); an Internet box ends the test at
    once with its text. answer(prefix), when given, plays the user first."""
    program = prefix.start(host, env=download_env(prefix, library))
    try:
        if answer:
            answer(prefix)
        deadline = time.monotonic() + 240
        while program.poll() is None and time.monotonic() < deadline:
            if prefix.ui.wait("Install", timeout=2):
                pytest.fail(f"the download failed: {prefix.ui.message_text('Install')}")
        assert program.wait(timeout=5) == 0
    finally:
        program.kill()


def assert_ran_once(prefix, product, library):
    [run] = runtime_runs(prefix)
    assert run.args == "/q /r:n"
    assert run.size > BODY
    assert_handed_over(prefix, product, library)


def log_lines(server, name="access.log") -> list:
    path = server.folder / name
    return path.read_text().splitlines() if path.exists() else []


def assert_refused(text, diagnostic, prefix, product):
    assert text.startswith(INTERNET_TEXT + " "), text
    assert re.search(diagnostic, text), text
    assert runtime_runs(prefix) == []
    assert not product.is_installed(prefix)


@pytest.mark.parametrize("library", LIBRARIES)
def test_signed_runtime_over_https_runs(trusting_wine, vexapack, tmp_path, tls_servers, site, library):
    server = tls_servers.nginx(site)
    product, host = https_setup(trusting_wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsDirect")

    run_to_the_end(trusting_wine, host, library)

    assert_ran_once(trusting_wine, product, library)
    assert [line for line in log_lines(server) if "GET /signed.exe" in line and '" 200 ' in line]


def use_proxy(prefix, proxy_value, credentials):
    """The system's proxy setting, which both paths follow, and the launcher's
    own proxy credentials, which both paths send."""
    prefix.reg_add(IE_KEY, "ProxyEnable", 1, kind="REG_DWORD")
    prefix.reg_add(IE_KEY, "ProxyServer", proxy_value)
    if credentials:
        prefix.reg_add(r"HKCR\Lorvane\ProxyUsername", "", credentials[0])
        prefix.reg_add(r"HKCR\Lorvane\ProxyPassword", "", credentials[1])


PASSWORD_DIALOG = "Enter Network Password"
USER_EDIT, PASSWORD_EDIT = 1027, 1028


def answer_the_password_dialog(credentials):
    """Wine 8's WININET sends its CONNECT without the proxy credentials that
    the launcher set on the session, so the proxy's 407 brings the launcher's
    one InternetErrorDlg: the user types them there, and the one retry goes
    through with them."""
    def answer(prefix):
        assert prefix.ui.wait(PASSWORD_DIALOG, timeout=120), prefix.ui.windows()
        prefix.ui.type(PASSWORD_DIALOG, USER_EDIT, credentials[0])
        prefix.ui.type(PASSWORD_DIALOG, PASSWORD_EDIT, credentials[1])
        prefix.ui.click(PASSWORD_DIALOG, IDOK)
    return answer


@pytest.mark.parametrize("library", LIBRARIES)
@pytest.mark.parametrize("credentials", [None, (PROXY_USER, PROXY_PASSWORD)], ids=["open", "basic"])
def test_signed_runtime_through_a_connect_proxy_runs(trusting_fresh_wine, vexapack, tmp_path, tls_servers, site,
                                                     library, credentials):
    wine = trusting_fresh_wine
    server = tls_servers.nginx(site)
    proxy = tls_servers.tinyproxy(connect_ports=[server.port], basic_auth=credentials)
    use_proxy(wine, f"{proxy.address}:80", credentials)
    product, host = https_setup(wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsConnect")

    run_to_the_end(wine, host, library,
                   answer_the_password_dialog(credentials) if library == "wininet" and credentials else None)

    assert_ran_once(wine, product, library)
    assert f"CONNECT localhost:{server.port} HTTP/1." in (proxy.folder / "tinyproxy.log").read_text()
    # The credentials were for the proxy: the server behind the tunnel saw none.
    [request] = [line for line in log_lines(server, "credentials.log") if "GET /signed.exe" in line]
    assert request.endswith("|auth=-|proxy=-"), request


# Where nobody may be asked, the proxy's 407 (Wine's WININET sends its
# CONNECT without the session's proxy credentials) opens no password dialog
# of the library's: the run ends at once with the cause in its log, as a
# refusal over TLS is not asked of the sockets again.
@pytest.mark.parametrize("mode", ["/passive", "/qb"])
def test_unattended_run_through_a_407_proxy_opens_no_window(trusting_fresh_wine, vexapack, tmp_path, tls_servers,
                                                            site, mode):
    wine = trusting_fresh_wine
    server = tls_servers.nginx(site)
    credentials = (PROXY_USER, PROXY_PASSWORD)
    proxy = tls_servers.tinyproxy(connect_ports=[server.port], basic_auth=credentials)
    use_proxy(wine, f"{proxy.address}:80", credentials)
    product, host = https_setup(wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsPassive407")
    forbidden = launcher_captions(product) - {product.name} | {PASSWORD_DIALOG}

    code, seen = run_watched(wine, host, mode, env=download_env(wine, "wininet"), forbidden=forbidden, timeout=240)

    lines = run_log(wine, product.name)
    assert (code, seen) == (1603 % 256, []), "\n".join(lines)
    [download] = [line for line in lines if line.startswith("Download ")]
    assert "system internet library" in download and "ProxyAuth=407" in download, download
    assert runtime_runs(wine) == []
    assert not product.is_installed(wine)


# Wine's WININET has no SOCKS: the library path is not tried here.
def test_signed_runtime_through_socks4_runs(trusting_fresh_wine, vexapack, tmp_path, tls_servers, site):
    wine = trusting_fresh_wine
    server = tls_servers.nginx(site)
    socks = tls_servers.danted()
    use_proxy(wine, f"socks={socks.address}:80", None)
    product, host = https_setup(wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsSocks")

    run_to_the_end(wine, host, "sockets")

    assert_ran_once(wine, product, "sockets")
    assert f"127.0.0.1.{server.port}" in (socks.folder / "danted.log").read_text()
    assert [line for line in log_lines(server) if "GET /signed.exe" in line]


# WININET's error numbers as Wine 8 gives them: 12057 (the revocation check
# failed) for a root it does not trust, 12038 for a name that does not match.
@pytest.mark.parametrize("library", LIBRARIES)
@pytest.mark.parametrize("identity, library_error", [("untrusted", 12057), ("wrong_name", 12038)])
def test_refused_certificate_shows_the_internet_text(trusting_wine, vexapack, tmp_path, tls_servers, site, pki,
                                                     library, identity, library_error):
    server = tls_servers.nginx(site, getattr(pki, identity))
    product, host = https_setup(trusting_wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsRefused")

    text = closed_install_box(trusting_wine, host, download_env(trusting_wine, library))

    diagnostic = rf"WinInetError={library_error}\b" if library == "wininet" else r"Tls=certificate 0x[0-9A-F]{8}\b"
    assert_refused(text, diagnostic, trusting_wine, product)
    if library == "wininet":
        # What the library refused, the socket engine was not asked to take.
        assert "Tls=" not in text, text
    assert not [line for line in log_lines(server) if "GET" in line]


@pytest.mark.parametrize("library", LIBRARIES)
@pytest.mark.parametrize("close_notify", [True, False], ids=["close_notify", "no_close_notify"])
def test_tls_stream_cut_short_is_refused(trusting_wine, vexapack, tmp_path, tls_servers, site, library, close_notify):
    body = (site / "signed.exe").read_bytes()
    server = tls_servers.cut_short(body, len(body) // 2, close_notify)
    product, host = https_setup(trusting_wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsCut")

    text = closed_install_box(trusting_wine, host, download_env(trusting_wine, library))

    # The socket engine names the cut; the library path may instead save what
    # it read and leave the refusal to the signature check.
    assert_refused(text, r"BodyLength=short\b" if library == "sockets" else "", trusting_wine, product)
    assert [request for request in server.requests if request.startswith(b"GET /signed.exe ")]


# The whole signed runtime arrives, but the reply declared more and the
# session ends without close_notify: only the missing bytes tell, and the
# socket engine counts them. (The library path saves what it read and lets
# the signature decide, as it does for plain HTTP.)
def test_tls_stream_short_of_its_length_is_refused_by_the_socket_engine(trusting_wine, vexapack, tmp_path,
                                                                       tls_servers, site):
    body = (site / "signed.exe").read_bytes()
    server = tls_servers.cut_short(body + b"\0" * 4096, len(body), close_notify=False)
    product, host = https_setup(trusting_wine, vexapack, tmp_path, server.url("signed.exe"), "VexaTlsShort")

    text = closed_install_box(trusting_wine, host, download_env(trusting_wine, "sockets"))

    assert_refused(text, r"BodyLength=short\b", trusting_wine, product)
    assert server.requests


def test_socket_engine_without_a_tls_provider_refuses_before_connecting(trusting_wine, vexapack, tmp_path,
                                                                        tls_servers):
    listener = tls_servers.plain_listener()
    product, host = https_setup(trusting_wine, vexapack, tmp_path, listener.url("signed.exe"), "VexaTlsNoProvider")
    env = {**download_env(trusting_wine, "sockets"), "WINEDLLOVERRIDES": "wininet,secur32=d"}

    text = closed_install_box(trusting_wine, host, env)

    assert_refused(text, r"Tls=unavailable\b", trusting_wine, product)
    assert listener.requests == []


def curl(pki, *args) -> subprocess.CompletedProcess:
    return subprocess.run(["curl", "-sS", "--max-time", "20", "--cacert", str(pki.ca.cert), *args],
                          capture_output=True, stdin=subprocess.DEVNULL, timeout=60)


# The bed itself, seen by a client that trusts the test CA and nothing else:
# what the launcher's cases rest on, also while a path cannot run them.
def test_the_servers_and_proxies_answer_a_client_that_trusts_the_test_ca(tls_servers, site, pki):
    body = (site / "signed.exe").read_bytes()
    server = tls_servers.nginx(site)
    assert curl(pki, server.url("signed.exe")).stdout == body

    for identity, refusal in (("untrusted", "certificate"), ("wrong_name", "localhost")):
        refused = curl(pki, tls_servers.nginx(site, getattr(pki, identity)).url("signed.exe"))
        assert refused.returncode != 0 and refusal in refused.stderr.decode(), refused.stderr

    proxy = tls_servers.tinyproxy(connect_ports=[server.port], basic_auth=(PROXY_USER, PROXY_PASSWORD))
    via_proxy = ["-p", "-x", f"http://{PROXY_USER}:{PROXY_PASSWORD}@{proxy.address}:80"]
    assert curl(pki, *via_proxy, server.url("signed.exe")).stdout == body
    assert f"CONNECT localhost:{server.port} HTTP/1." in (proxy.folder / "tinyproxy.log").read_text()
    assert log_lines(server, "credentials.log")[-1].endswith("|auth=-|proxy=-")
    # The tunnel opens for the leased port only.
    other = tls_servers.nginx(site)
    assert curl(pki, *via_proxy, other.url("signed.exe")).returncode != 0

    socks = tls_servers.danted()
    assert curl(pki, "--socks4", f"{socks.address}:80", server.url("signed.exe")).stdout == body
    assert f"127.0.0.1.{server.port}" in (socks.folder / "danted.log").read_text()

    cut = tls_servers.cut_short(body, len(body) // 2, close_notify=False)
    assert curl(pki, cut.url("signed.exe")).returncode != 0
    assert cut.requests[0].startswith(b"GET /signed.exe ")
