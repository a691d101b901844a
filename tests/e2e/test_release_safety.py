"""A release as it ships: a setup built with the default size check and then
signed with osslsigncode installs, and vexapack inspect reports it signed;
bytes added behind the signature are refused. Runtime installers run from a
fresh folder with a random name, so a DLL planted where an earlier launcher
put them (the temporary folder itself) is never loaded."""

import re
import shutil
import subprocess

from setups import nothing_placed, pack, payload_settings, place_in
from runtime_setups import ABOVE_INSTALLED, runtime_copy, runtime_env, runtime_runs
from vexa_e2e import HELPERS, IDOK, PINNED_FAMILY, build_msi, helper

CORRUPT = "Corrupt installation detected."
PLANTED = "msvfw32.dll"          # a DLL the stand-in runtime loads by its bare name
NATIVE_FIRST = {"WINEDLLOVERRIDES": "msvfw32=n,b"}
# Each family's stream has a size of its own, so a run shows which one ran.
RUNTIME_PADDING = {"nt": 1000, "9x": 2000}


def sign(folder, source, target):
    key, cert = folder / "key.pem", folder / "cert.pem"
    if not cert.exists():
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", str(key), "-out",
                        str(cert), "-days", "2", "-subj", "/CN=Vexa Test Publisher"],
                       check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-n", "Vexa Test Setup",
                    "-in", str(source), "-out", str(target)],
                   check=True, stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    return target


def inspect(vexapack, exe):
    return subprocess.run([str(vexapack), "inspect", str(exe)], stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=120)


def test_a_signed_default_build_installs_and_inspect_reports_it(wine, vexapack, tmp_path):
    product = build_msi(name="VexaReleaseSigned")
    built = pack(vexapack, tmp_path, payload_settings(product))    # ExpectedFileSize defaults to 1
    signed = sign(tmp_path, built, tmp_path / "signed.exe")
    assert signed.stat().st_size > built.stat().st_size

    report = inspect(vexapack, signed)
    assert report.returncode == 0, report.stderr
    assert re.search(r"signature\s+signed \(Authenticode, \d+-byte certificate table at offset "
                     rf"{built.stat().st_size}; signer /CN=Vexa Test Publisher; not verified\)",
                     report.stdout), report.stdout
    assert "signature             not signed" in inspect(vexapack, built).stdout

    host, _ = place_in(wine, signed, folder="signed")
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert product.is_installed(wine)


def test_bytes_behind_the_signature_are_a_corrupt_installation(wine, vexapack, tmp_path):
    product = build_msi(name="VexaSignedTail")
    settings = payload_settings(product, PackageFileName="TAILED.TMP", CmdLine="/qn")
    signed = sign(tmp_path, pack(vexapack, tmp_path, settings), tmp_path / "signed.exe")
    tailed = tmp_path / "tailed.exe"
    tailed.write_bytes(signed.read_bytes() + b"\0" * 8)

    report = inspect(vexapack, tailed)
    assert report.returncode == 1
    assert "expectedFileSize" in report.stderr

    host, _ = place_in(wine, tailed, folder="tailed")
    program = wine.start(host)
    try:
        assert wine.ui.wait("Install", timeout=60), wine.ui.windows()
        assert wine.ui.message_text("Install") == CORRUPT
        wine.ui.click("Install", IDOK)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()
    assert nothing_placed(wine, product, "TAILED.MSI")


def test_runtime_installers_run_from_fresh_random_folders_and_skip_planted_dlls(fresh_wine, vexapack, tmp_path):
    wine = fresh_wine
    product = build_msi(name="VexaFreshFolder")
    base = runtime_copy(tmp_path, "base.exe").stat().st_size
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED,
                                RuntimeNTFile=runtime_copy(tmp_path, "instmsiw.exe", RUNTIME_PADDING["nt"]),
                                Runtime9XFile=runtime_copy(tmp_path, "instmsia.exe", RUNTIME_PADDING["9x"]))
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    env = runtime_env(wine, "0", VEXA_TEST_RUNTIME_LOAD=PLANTED, **NATIVE_FIRST)

    assert wine.run(host, "/qn", env=env, timeout=240).returncode == 0
    [first] = runtime_runs(wine)
    folder = wine.to_host(first.path).parent
    temporary = folder.parent
    # The old place of runtime installers: the temporary folder itself.
    shutil.copyfile(HELPERS / "canary" / PLANTED, temporary / PLANTED)

    assert wine.run(host, "/qn", env=env, timeout=240).returncode == 0
    second = runtime_runs(wine)[1]

    # Both runs took the stream of the pass's own family.
    assert [run.size for run in (first, second)] == [base + RUNTIME_PADDING[PINNED_FAMILY]] * 2
    names = [wine.to_host(run.path).parent.name for run in (first, second)]
    assert all(re.fullmatch(r"KVB[0-9A-F]{16}", name) for name in names), names
    assert names[0] != names[1], "the folder's name must not be predictable"
    assert wine.to_host(second.path).parent.parent == temporary
    assert not folder.exists() and not wine.to_host(second.path).parent.exists(), "the folders are removed"
    markers = wine.drive_c / "vexa-canary"
    assert not markers.exists() or list(markers.iterdir()) == []

    # The canary is live: the same runtime started from the temporary folder loads it.
    shutil.copyfile(helper("test_runtime"), temporary / "KVB1234.exe")
    wine.run(temporary / "KVB1234.exe", env=env, timeout=120)
    assert (markers / f"{PLANTED}.loaded").exists()
