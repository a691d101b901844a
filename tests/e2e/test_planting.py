"""Planted files are never loaded or run: canary copies of msiexec.exe and of
every system DLL that Windows would take from the launcher's or the current
folder (the DLLs the launcher loads, their imports and their own run-time
loads), beside the launcher and in its current folder, leave a marker when
they are used. The runs load natives first, as Windows does, so a planted
copy would really run."""

import shutil
import subprocess

import pytest

from setups import pack, payload_settings, place_in
from runtime_setups import ABOVE_INSTALLED, platform, runtime_copy, runtime_env, runtime_runs  # noqa: F401
from vexa_e2e import HELPERS, build_msi

# The launcher's own: COMCTL32 and WSOCK32 (no longer imported), and the ones
# it has always loaded at run time.
LAUNCHER_DLLS = ("comctl32", "wsock32", "msi", "wininet", "msvfw32", "wintrust")
# What those import, less the DLLs that Windows protects (KnownDLLs).
THEIR_IMPORTS = ("bcrypt", "cabinet", "crypt32", "dnsapi", "iphlpapi", "mpr", "msacm32", "mspatcha", "odbccp32",
                 "sxs", "urlmon", "winmm")
# What they load at run time: the animation's RLE codec, WinSock's provider,
# the visual styles, the certificate and proxy helpers.
THEIR_LOADS = ("advpack", "cryptnet", "cryptui", "dhcpcsvc", "msrle32", "mswsock", "propsys", "secur32", "uxtheme")
PLANTED = LAUNCHER_DLLS + THEIR_IMPORTS + THEIR_LOADS
# Wine's own user32 imports VERSION.DLL, so a copy beside any GUI program is
# loaded by Wine's loader before the program's first instruction: that is
# Wine's import graph, not Windows' (whose user32 has no such import), so
# VERSION is planted in the current folder only.
CURRENT_FOLDER_ONLY = ("version",)

BODY = 1_100_000


def plant(folder, dlls):
    folder.mkdir(parents=True, exist_ok=True)
    for dll in dlls:
        shutil.copyfile(HELPERS / "canary" / f"{dll}.dll", folder / f"{dll}.dll")
    shutil.copyfile(HELPERS / "canary_program.exe", folder / "msiexec.exe")


def plant_beside_and_in_current(wine, host):
    plant(host.parent, PLANTED)
    current = wine.drive_c / "current"
    plant(current, PLANTED + CURRENT_FOLDER_ONLY)
    return current


def natives_first(names):
    return {"WINEDLLOVERRIDES": ",".join(names) + "=n,b"}


def markers(wine):
    folder = wine.drive_c / "vexa-canary"
    return sorted(p.name for p in folder.iterdir()) if folder.exists() else []


def signed_runtime(folder):
    """The server's one file: the test runtime, padded to BODY bytes and signed."""
    work = folder / "work"
    padded = runtime_copy(work, "padded.exe", BODY - runtime_copy(work, "plain.exe").stat().st_size)
    key, cert = work / "key.pem", work / "cert.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                    str(cert), "-days", "2", "-subj", "/CN=Vexa Test Runtime"],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    root = folder / "www"
    root.mkdir()
    subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-n", "Vexa Test Runtime",
                    "-in", str(padded), "-out", str(root / "signed.exe")],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return root


def test_planted_dlls_and_msiexec_are_ignored(fresh_wine, vexapack, tmp_path):
    wine = fresh_wine
    product = build_msi(name="VexaPlanting")
    exe = pack(vexapack, tmp_path, payload_settings(product, RuntimeVersion="9.0"))
    host, _ = place_in(wine, exe, folder="planted")
    current = plant_beside_and_in_current(wine, host)

    result = wine.run(host, "/qn", cwd=current, timeout=240, env=natives_first(PLANTED + CURRENT_FOLDER_ONLY))

    assert markers(wine) == []
    assert result.returncode == 0
    assert product.is_installed(wine), "the real msiexec must have run"


# A runtime downloaded with the progress window shown (msiexec's /qn comes from
# the block, so the launcher is not quiet): the window's progress bar and
# animation come from COMCTL32 and MSVFW32, the signature check from WINTRUST.
# "sockets" takes WININET away from the launcher alone (a per-program Wine
# setting; msiexec still needs it), so the socket engine downloads through
# WSOCK32.
@pytest.mark.parametrize("library", ["wininet", "sockets"])
def test_planted_dlls_are_ignored_by_a_download_with_a_progress_window(fresh_wine, vexapack, tmp_path, servers,
                                                                      library, platform):
    wine = fresh_wine
    product = build_msi(name="VexaPlantingDownload" + platform.family)
    server = servers.nginx(signed_runtime(tmp_path))
    url = f"http://{server.address}/signed.exe"
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                **{platform.key("Url"): url, platform.key("Size"): BODY})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings), folder="planted")
    current = plant_beside_and_in_current(wine, host)
    overridden = PLANTED + CURRENT_FOLDER_ONLY
    if library == "sockets":
        wine.reg_add(r"HKCU\Software\Wine\AppDefaults\setup.exe\DllOverrides", "wininet", "")
        overridden = tuple(name for name in overridden if name != "wininet")
    env = runtime_env(wine, "0", **natives_first(overridden))

    result = wine.run(host, cwd=current, env=env, timeout=240)

    assert markers(wine) == []
    assert result.returncode == 0
    [run] = runtime_runs(wine)
    assert run.size > BODY, "the runtime must have been downloaded"
    assert product.is_installed(wine), "the real msiexec must have run"
