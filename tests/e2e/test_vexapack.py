"""The authoring tool itself: vexapack.exe under Wine packs the same bytes as
the Linux vexapack (default stub beside it, INI-relative paths, binary
output, the rename at the end). Progress and the rest of the command line:
test_vexapack_cli.py."""

import json
import shutil
import subprocess

import pytest

from setups import pack, payload_settings, place_in, placed_package, write_ini
from vexa_e2e import OUT, build_msi


@pytest.fixture(scope="session")
def vexapack_exe():
    path = OUT / "vexapack.exe"
    if not path.exists():
        pytest.skip(f"{path} is not built (scripts/build.sh builds it)")
    return path


def test_windows_vexapack_packs_the_same_launcher(wine, vexapack, vexapack_exe, setup_exe, tmp_path):
    product = build_msi(name="VexaPackedOnWindows")
    settings = payload_settings(product, Password="Sesame", CmdLine="/qb")

    tool = wine.drive_c / "tool"
    tool.mkdir()
    shutil.copyfile(vexapack_exe, tool / "vexapack.exe")
    shutil.copyfile(setup_exe, tool / "setup.exe")          # the default stub beside the tool
    work = wine.drive_c / "work" / "sub"
    work.mkdir(parents=True)
    shutil.copyfile(product.path, work / "product.msi")
    ini = write_ini(work.parent / "setup.ini", dict(settings, PackageFile="sub\\product.msi"))

    built = wine.run(tool / "vexapack.exe", "build", wine.to_windows(ini), "-o", "C:\\work\\setup.exe", timeout=120)
    assert built.returncode == 0, built.stderr
    packed_on_windows = (work.parent / "setup.exe").read_bytes()
    assert [p.name for p in work.parent.iterdir() if p.name.startswith("setup.exe.")] == []

    linux = pack(vexapack, tmp_path, dict(settings, PackageFile=product.path))
    assert packed_on_windows == linux.read_bytes()

    inspected = wine.run(tool / "vexapack.exe", "inspect", "C:\\work\\setup.exe", "--password", "sesame", timeout=120)
    assert inspected.returncode == 0, inspected.stderr
    assert "package" in inspected.stdout and " NO" not in inspected.stdout


@pytest.fixture(scope="module")
def signing_key(tmp_path_factory):
    """A throwaway self-signed code-signing certificate made for this run."""
    if not shutil.which("osslsigncode") or not shutil.which("openssl"):
        pytest.skip("osslsigncode and openssl are needed")
    folder = tmp_path_factory.mktemp("signing")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=Vexa Test Signing", "-keyout", str(folder / "key.pem"),
                    "-out", str(folder / "cert.pem")], check=True, capture_output=True)
    return folder


def _sign(signing_key, unsigned, signed):
    subprocess.run(["osslsigncode", "sign", "-certs", str(signing_key / "cert.pem"), "-key",
                    str(signing_key / "key.pem"), "-in", str(unsigned), "-out", str(signed)],
                   check=True, capture_output=True)


def test_inspect_json_of_a_signed_setup_has_the_signature_and_the_resource_keys(vexapack, signing_key, tmp_path):
    product = build_msi(name="VexaSignedJson")
    exe = pack(vexapack, tmp_path, payload_settings(product, ExecutionLevel="asInvoker", CompanyName="Contoso",
                                                    LegalCopyright="(c) 2026"), name="Contoso.exe")
    signed = tmp_path / "signed.exe"
    _sign(signing_key, exe, signed)
    report = json.loads(subprocess.run([str(vexapack), "inspect", "--json", str(signed)], stdin=subprocess.DEVNULL,
                                       capture_output=True, text=True, check=True).stdout)
    signature = report["signature"]
    assert signature["state"] == "authenticode" and signature["signed"] is True
    assert "Vexa Test Signing" in signature["signer"]
    assert signature["certificateTableOffset"] == exe.stat().st_size
    assert signature["certificateTableOffset"] + signature["certificateTableSize"] == signed.stat().st_size
    resources = report["resources"]
    assert (resources["ExecutionLevel"], resources["CompanyName"], resources["LegalCopyright"]) == (
        "asInvoker", "Contoso", "(c) 2026")
    assert resources["OriginalFilename"] == "Contoso.exe" and resources["Icon"] == "launcher"
    assert resources["versionLanguages"] == [{"language": 1033, "codePage": 1200}]

    unsigned = json.loads(subprocess.run([str(vexapack), "inspect", "--json", str(exe)], stdin=subprocess.DEVNULL,
                                         capture_output=True, text=True, check=True).stdout)
    assert unsigned["signature"] == {"state": "not-signed", "signed": False, "signer": None,
                                     "certificateTableOffset": 0, "certificateTableSize": 0}


def test_signed_launcher_installs_when_built_without_size_check(wine, vexapack, signing_key, tmp_path):
    product = build_msi(name="VexaSigned")
    exe = pack(vexapack, tmp_path, payload_settings(product, ExpectedFileSize=0))
    signed = tmp_path / "signed.exe"
    _sign(signing_key, exe, signed)
    assert signed.stat().st_size > exe.stat().st_size

    inspected = subprocess.run([str(vexapack), "inspect", str(signed)], stdin=subprocess.DEVNULL,
                               capture_output=True, text=True)
    assert inspected.returncode == 0, inspected.stderr
    refused = subprocess.run([str(vexapack), "build", str(tmp_path / "setup.authoring.ini"), "-o",
                              str(tmp_path / "again.exe"), "--stub", str(signed)],
                             stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert refused.returncode == 1 and "it is signed" in refused.stderr

    host, _ = place_in(wine, signed, folder="signed", name="setup.exe")
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert placed_package(wine, product).read_bytes() == product.path.read_bytes()
    assert product.is_installed(wine)
