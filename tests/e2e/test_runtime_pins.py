"""Pinned runtimes and the payload's log settings under Wine: a signed download
runs only when its SHA-256 is the author's pin (computed by vexapack build
--pin-from from a local copy); another file, signed as well, shows the
Internet text. A payload built with Log=0 writes no log, one with LogFolder
writes it there."""

import hashlib
import subprocess

from setups import OUT, pack, payload_settings, place_in, placed_package, write_ini
from runtime_setups import ABOVE_INSTALLED, INTERNET_TEXT, platform, runtime_env, runtime_runs  # noqa: F401
from test_run_log import logs_of
from test_runtime_download import BODY, assert_handed_over, runtimes
from vexa_e2e import IDOK, build_msi


def pinned_setup(wine, vexapack, tmp_path, servers, name, pin, platform):
    product = build_msi(name="VexaPinned" + name + platform.family)
    root = runtimes(tmp_path)
    server = servers.nginx(root)
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                **{platform.key("Url"): f"http://{server.address}/signed.exe",
                                   platform.key("Size"): BODY, platform.key("Sha256"): pin(root)})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings, name=f"{name}.exe"))
    return product, host


def test_download_with_the_pinned_sha256_runs(wine, vexapack, tmp_path, servers, platform):
    product, host = pinned_setup(wine, vexapack, tmp_path, servers, "Right",
                                 lambda root: hashlib.sha256((root / "signed.exe").read_bytes()).hexdigest(), platform)
    placed_package(wine, product).unlink(missing_ok=True)

    assert wine.run(host, env=runtime_env(wine, "0"), timeout=240).returncode == 0
    [run] = runtime_runs(wine)
    assert run.size > BODY
    assert_handed_over(wine, product, "wininet")


def test_signed_download_with_another_sha256_is_refused(wine, vexapack, tmp_path, servers, platform):
    # The pin of another signed file: the signature verifies, the pin does not.
    product, host = pinned_setup(wine, vexapack, tmp_path, servers, "Wrong",
                                 lambda root: hashlib.sha256((root / "short.exe").read_bytes()).hexdigest(), platform)
    program = wine.start(host, env=runtime_env(wine, "0"))
    try:
        assert wine.ui.wait("Install", timeout=120), wine.ui.windows()
        text = wine.ui.message_text("Install")
        wine.ui.click("Install", IDOK)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()

    assert text.startswith(INTERNET_TEXT + " ")
    assert "Sha256=mismatch" in text
    assert runtime_runs(wine) == []
    assert not product.is_installed(wine)


def test_pin_from_computes_the_pin_of_a_local_copy(wine, vexapack, tmp_path, servers, platform):
    product = build_msi(name="VexaPinnedFrom" + platform.family)
    root = runtimes(tmp_path)
    server = servers.nginx(root)
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                **{platform.key("Url"): f"http://{server.address}/signed.exe",
                                   platform.key("Size"): BODY})
    ini = write_ini(tmp_path / "from.authoring.ini", settings)
    exe = tmp_path / "from.exe"
    subprocess.run([str(vexapack), "build", str(ini), "-o", str(exe), "--stub", str(OUT / "setup.exe"),
                    "--pin-from", str(root)], check=True, capture_output=True, timeout=300)
    inspected = subprocess.run([str(vexapack), "inspect", str(exe)], capture_output=True, text=True, check=True)
    assert hashlib.sha256((root / "signed.exe").read_bytes()).hexdigest() in inspected.stdout
    host, _ = place_in(wine, exe)
    placed_package(wine, product).unlink(missing_ok=True)

    assert wine.run(host, env=runtime_env(wine, "0"), timeout=240).returncode == 0
    assert len(runtime_runs(wine)) == 1
    assert_handed_over(wine, product, "wininet")


def test_payload_with_log_off_writes_no_log_and_log_folder_moves_it(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLogOff")
    exe = pack(vexapack, tmp_path, payload_settings(product, ProductName="Vexa Log Off", Log=0), name="off.exe")
    host, _ = place_in(wine, exe)
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert product.is_installed(wine)
    assert logs_of(wine, "Vexa Log Off") == []

    folder = wine.drive_c / "SetupLogs"
    folder.mkdir(exist_ok=True)
    moved = build_msi(name="VexaLogMoved")
    exe = pack(vexapack, tmp_path, payload_settings(moved, ProductName="Vexa Log Moved", LogFolder="C:\\SetupLogs"),
               name="moved.exe")
    host, _ = place_in(wine, exe)
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert len(list(folder.glob("Vexa Log Moved Setup *.log"))) == 1
