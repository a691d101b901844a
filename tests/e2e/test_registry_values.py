"""Registry values that fill the launcher's buffers exactly are read whole.

A proxy user name and password of 63 characters fill their 64-byte buffers
with the NUL; the download driver runs the real client over the real
registry reads, and a replaying proxy shows what the request carried.
"""

import base64
import os
from pathlib import Path

from vexa_e2e import helper


def test_proxy_credentials_that_fill_their_buffers_reach_the_proxy(fresh_wine, tmp_path, servers):
    user, password = "u" * 63, "p" * 63
    proxy = servers.replay(b"HTTP/1.0 200 OK\r\n\r\nproxied")
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyEnable", "", "1")
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyServer", "", f"{proxy.address}:80")
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyUsername", "", user)
    fresh_wine.reg_add(r"HKCR\Lorvane\ProxyPassword", "", password)
    out, target = tmp_path / "result.txt", tmp_path / "f.txt"
    driver = os.environ.get("VEXA_DOWNLOAD_DRIVER") or str(helper("download_driver"))
    completed = fresh_wine.run(driver, "--out", fresh_wine.to_windows(out), "--url", "http://files.example/f.txt",
                               "--target", fresh_wine.to_windows(target), env={"WINEDLLOVERRIDES": "wininet=d"},
                               timeout=120)
    assert completed.returncode == 0, completed.stderr
    credentials = base64.b64encode(f"{user}:{password}".encode()).decode()
    assert f"Proxy-Authorization: Basic {credentials}\r\n".encode() in proxy.requests[0]
    assert Path(target).read_bytes() == b"proxied"
