"""Planted files are never loaded or run: canary copies of the system DLLs the
launcher loads at run time and of msiexec.exe, beside the launcher and in its
current folder, leave a marker when they are used."""

import shutil

from setups import pack, payload_settings, place_in
from vexa_e2e import HELPERS, build_msi

PLANTED_DLLS = ("version.dll", "msi.dll", "wininet.dll", "msvfw32.dll")


def plant(folder, dlls=PLANTED_DLLS):
    folder.mkdir(parents=True, exist_ok=True)
    for dll in dlls:
        shutil.copyfile(HELPERS / "canary" / dll, folder / dll)
    shutil.copyfile(HELPERS / "canary_program.exe", folder / "msiexec.exe")


def test_planted_dlls_and_msiexec_are_ignored(fresh_wine, vexapack, tmp_path):
    wine = fresh_wine
    product = build_msi(name="VexaPlanting")
    exe = pack(vexapack, tmp_path, payload_settings(product, RuntimeVersion="9.0"))
    host, _ = place_in(wine, exe, folder="planted")
    # Wine's own user32 imports VERSION.DLL, so a copy beside any GUI program is
    # loaded by the system loader before the program's first instruction; that
    # is Wine's import graph, not ours (Windows' user32 has no such import). The
    # launcher's own run-time loads are what this test is about.
    plant(host.parent, [dll for dll in PLANTED_DLLS if dll != "version.dll"])
    current = wine.drive_c / "current"
    plant(current)
    markers = wine.drive_c / "vexa-canary"

    # Native DLLs first, as Windows loads them: a planted copy would really run.
    result = wine.run(host, "/qn", cwd=current, timeout=240,
                      env={"WINEDLLOVERRIDES": "version,msi,wininet,msvfw32=n,b"})

    assert result.returncode == 0
    assert product.is_installed(wine), "the real msiexec must have run"
    assert not markers.exists() or sorted(p.name for p in markers.iterdir()) == []
