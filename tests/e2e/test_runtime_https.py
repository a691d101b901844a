"""Runtime URLs over https:// under Wine: a server whose certificate nobody
trusts is refused by WININET, without a second try over the sockets, and by
the socket engine's own certificate check (WININET removed). Either way no
runtime runs and the Internet text shows."""

import pytest

from setups import pack, payload_settings, place_in
from runtime_setups import (ABOVE_INSTALLED, INTERNET_TEXT, closed_install_box, download_env, runtime_runs,
                            skip_https_in_a_nine_x_pass)
from test_runtime_download import leased, runtimes  # noqa: F401
from vexa_e2e import build_msi
from vexa_e2e.servers import start_nginx_self_signed

BODY = 1_100_000


@pytest.mark.parametrize("library, diagnostic", [("wininet", "WinInetError=120"), ("sockets", "Tls=certificate 0x800B0109")])
def test_https_runtime_is_refused_without_a_plain_request(wine, vexapack, tmp_path, leased, library,  # noqa: F811
                                                          diagnostic):
    skip_https_in_a_nine_x_pass()
    address = leased(443)
    server = start_nginx_self_signed(address, runtimes(tmp_path), tmp_path / "nginx")
    try:
        product = build_msi(name="VexaDownloadHttps")
        settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                    RuntimeNTUrl=f"https://{address}/signed.exe", RuntimeSizeNT=BODY)
        host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name="https.exe"))
        env = download_env(wine, library)
        text = closed_install_box(wine, host, env)
    finally:
        server.stop()
    assert text.startswith(INTERNET_TEXT + " ")
    assert diagnostic in text, text
    assert runtime_runs(wine) == []
    assert not product.is_installed(wine)
    # Neither path sent a request that nginx could read: no plain GET, no
    # request over a refused TLS session.
    assert "GET" not in (tmp_path / "nginx" / "access.log").read_text()
