"""vexapack in a CI pipeline: the JSON of inspect read back, extract and
build round-tripping with the built-in stub, progress in a log and on a
terminal, an interrupted build leaving nothing behind, and vexapack.exe
under Wine working alone from a folder of its own."""

import hashlib
import json
import os
import pty
import re
import shutil
import signal
import struct
import subprocess
import time
import zlib

import pytest

from content_files import padded_package, transform_file
from setups import write_ini
from vexa_e2e import OUT, build_msi


def windows_program(path, size):
    """What tells a Windows program (MZ, e_lfanew 0x40, the PE signature), then random bytes."""
    head = bytearray(0x44)
    head[0:2] = b"MZ"
    head[0x3C:0x40] = (0x40).to_bytes(4, "little")
    head[0x40:0x44] = b"PE\0\0"
    path.write_bytes(bytes(head) + os.urandom(size - len(head)))
    return path


def packed_package(folder, name="product.msi", size=300000):
    """A real package (the product's code and version come from it), grown to size."""
    product = build_msi(name="VexaCli")
    return padded_package(product, folder / name, size), product


def run(*command, **kwargs):
    return subprocess.run([str(part) for part in command], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=300, **kwargs)


@pytest.fixture
def project(tmp_path):
    """A setup with a runtime, a package and two transforms, locked."""
    windows_program(tmp_path / "nt.exe", 70001)
    _, product = packed_package(tmp_path)
    transform_file(tmp_path / "de.mst", 5000)
    transform_file(tmp_path / "fr.mst", 65536)
    files = {name: (tmp_path / name).read_bytes() for name in ("nt.exe", "product.msi", "de.mst", "fr.mst")}
    ini = write_ini(tmp_path / "setup.ini", {
        "ProductName": "JSON Product", "PackageFile": "product.msi",
        "CmdLine": "/qb", "RuntimeNTFile": "nt.exe", "RuntimeVersion": "3.1", "VexaInitLangDefault": "English,1033",
        "Language1": "Deutsch,1031", "TransformFile1": "de.mst", "Language2": "Francais,1036",
        "TransformFile2": "fr.mst", "Password": "Sesame"})
    return tmp_path, ini, files, product


def test_inspect_json_reads_back(vexapack, project):
    folder, ini, files, product = project
    setup = folder / "setup.exe"
    assert run(vexapack, "build", ini, "-o", setup).returncode == 0   # the built-in stub

    report = json.loads(run(vexapack, "inspect", "--json", setup, "--password=sesame").stdout)
    assert report["section"] == "payload" and report["sound"] is True and report["problems"] == []
    assert report["fileSize"] == setup.stat().st_size == report["expectedFileSize"]
    assert report["locked"] is True and report["password"] == "matches"
    assert report["runtimeMode"] == "windows-installer"
    settings = report["settings"]
    assert settings["ProductName"] == "JSON Product" and settings["ProductCode"] == product.product_code
    assert settings["ProductVersion"] == product.version
    assert settings["PackageFileName"] == "product.msi" and settings["CmdLine"] == "/qb"
    assert settings["RuntimeVersion"] == "3.1.0.0" and settings["CharSize"] == 8
    assert settings["Language1"] == "Deutsch,1031" and settings["Language2"] == "Francais,1036"
    assert settings["VexaInitPrefix"] == "Initializing " and settings["VexaInitSuffix"] == " Wizard..."
    streams = report["streams"]
    assert [(s["kind"], s["number"]) for s in streams] == [
        ("runtime-nt", 0), ("package", 0), ("transform", 1), ("transform", 2)]
    data = setup.read_bytes()
    for stream, name in zip(streams, ["nt.exe", "product.msi", "de.mst", "fr.mst"]):
        content = files[name]
        assert stream["status"] == "ok" and stream["size"] == len(content)
        assert stream["sha256"] == hashlib.sha256(content).hexdigest()
        assert stream["storedCrc32"] == stream["computedCrc32"] == f"{zlib.crc32(content):08x}"
        trailer = data[stream["offset"] + stream["size"]:stream["offset"] + stream["size"] + 4]
        assert int.from_bytes(trailer, "little") == zlib.crc32(content)
    assert data[streams[0]["offset"]:streams[0]["offset"] + 16] == files["nt.exe"][:16]   # runtimes are plain

    # Without the password the locked streams have no computed CRC or digest, and that is no fault.
    locked = run(vexapack, "inspect", setup, "--json")
    assert locked.returncode == 0
    package = json.loads(locked.stdout)["streams"][1]
    assert package["status"] == "locked" and package["computedCrc32"] is None and package["sha256"] is None

    stub = json.loads(run(vexapack, "inspect", "--json", OUT / "setup.exe").stdout)
    assert stub["section"] == "side-configuration" and "settings" not in stub
    assert stub["sound"] is False and "the launcher reads the .ini file beside it" in stub["problems"][0]
    package = json.loads(run(vexapack, "inspect", "--json", folder / "product.msi").stdout)
    assert package["sound"] is False and package["problems"] == [
        "no .VEXA section in its first 1,536 bytes (not a Vexa launcher)"]


def test_extract_and_build_give_the_same_bytes(vexapack, project):
    folder, ini, files, _ = project
    setup = folder / "setup.exe"
    assert run(vexapack, "build", ini, "-o", setup).returncode == 0
    extracted = run(vexapack, "extract", setup, folder / "x", "--password", "SESAME")
    assert extracted.returncode == 0, extracted.stderr
    assert "makes the same bytes again\n" in extracted.stderr
    assert (folder / "x" / "product.msi").read_bytes() == files["product.msi"]
    assert (folder / "x" / "transform-2.mst").read_bytes() == files["fr.mst"]
    again = run(vexapack, "build", folder / "x" / "setup.ini", "-o", folder / "again.exe")
    assert again.returncode == 0 and again.stderr == ""
    assert (folder / "again.exe").read_bytes() == setup.read_bytes()


def write_icon(path):
    """A 16x16 icon of 32-bit pixels, unlike the launcher's own."""
    pixels = bytes(range(256)) * 4
    image = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 32, 0, len(pixels) + 64, 0, 0, 0, 0) + pixels + bytes(64)
    path.write_bytes(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 32, len(image), 22)
                     + image)
    return path


RESOURCE_KEYS = {
    "defaults": {},
    "asInvoker": {"ExecutionLevel": "asInvoker"},
    "texts": {"ExecutionLevel": "highestAvailable", "CompanyName": "Contoso", "LegalCopyright": "\u00a9 2026",
              "FileDescription": "Contoso installer", "OriginalFilename": "contoso.exe", "InternalName": ""},
    "icon": {"Icon": "product.ico"},
    "everything": {"ExecutionLevel": "asInvoker", "CompanyName": "Caf\u00e9", "FileDescription": "",
                   "InternalName": "contoso", "Icon": "product.ico", "CharSet": "204",
                   "ProductName": "\u0420\u0443\u0441\u0441\u043a\u0438\u0439"},
    "launcher texts": {"CharSet": "204", "VexaInitCaption": "\u0423\u0441\u0442\u0430\u043d\u043e\u0432\u043a\u0430",
                       "VexaInitProgressText": "\u0420\u0430\u0441\u043f\u0430\u043a\u043e\u0432\u043a\u0430...",
                       "VexaPasswordWrong": "Wrong", "VexaInitLangOk": "OK!"},
}


@pytest.mark.parametrize("keys", RESOURCE_KEYS.values(), ids=RESOURCE_KEYS.keys())
@pytest.mark.parametrize("stub", ["built-in", "packed launcher"])
def test_extract_brings_back_every_resource_key(vexapack, tmp_path, keys, stub):
    """The manifest, the version texts and the icon come back from extract's setup.ini, with the
    launcher's own stub built in or another packed launcher (one with an icon of its own) as --stub."""
    _, product = packed_package(tmp_path, size=20000)
    write_icon(tmp_path / "product.ico")
    base = {"PackageFile": "product.msi", "CmdLine": "/qb"}
    options = []
    if stub == "packed launcher":
        other = write_ini(tmp_path / "other.ini", dict(base, Icon="product.ico", CompanyName="Other"))
        assert run(vexapack, "build", other, "-o", tmp_path / "other.exe").returncode == 0
        options = ["--stub", tmp_path / "other.exe"]
    ini = write_ini(tmp_path / "setup.ini", dict(base, **keys))
    setup = tmp_path / "Product Setup.exe"
    built = run(vexapack, "build", ini, "-o", setup, *options)
    assert built.returncode == 0, built.stderr

    extracted = run(vexapack, "extract", setup, tmp_path / "x")
    assert extracted.returncode == 0, extracted.stderr
    assert "makes the same bytes again" in extracted.stderr and "does not rebuild" not in extracted.stderr
    for rebuild in ([], ["--stub", setup]):
        again = run(vexapack, "build", tmp_path / "x" / "setup.ini", "-o", tmp_path / "again.exe", *rebuild)
        assert again.returncode == 0 and again.stderr == ""
        assert (tmp_path / "again.exe").read_bytes() == setup.read_bytes(), rebuild

    report = json.loads(run(vexapack, "inspect", "--json", setup).stdout)
    resources = report["resources"]
    assert resources["ExecutionLevel"] == keys.get("ExecutionLevel", "requireAdministrator")
    assert resources["CompanyName"] == keys.get("CompanyName")   # the stub's version resource is replaced
    assert resources["OriginalFilename"] == keys.get("OriginalFilename", "Product Setup.exe")
    assert resources["Icon"] == ("author" if "Icon" in keys or options else "launcher")
    texts = {key: value for key, value in keys.items() if key.startswith("VexaInit") or key.startswith("VexaPassword")}
    assert {key: report["settings"][key] for key in texts} == texts
    shown = run(vexapack, "inspect", setup).stdout   # text output: decoded to UTF-8 too
    assert all(f'{key:<22}"{value}"' in shown for key, value in texts.items()), shown


def test_progress_goes_to_a_log_by_tenths_and_to_a_terminal_in_place(vexapack, tmp_path):
    packed_package(tmp_path, "big.msi", 40 << 20)
    ini = write_ini(tmp_path / "setup.ini", {"PackageFile": "big.msi"})
    for folder in ("a", "b"):   # one file name, which the version resource holds
        (tmp_path / folder).mkdir()
    logged = run(vexapack, "build", ini, "-o", tmp_path / "a" / "setup.exe")
    assert logged.returncode == 0
    lines = [line for line in logged.stderr.splitlines() if "packing" in line]
    assert [re.match(r"vexapack: packing: +(\d+) % \(\d+ of 40 MiB\)$", line).group(1) for line in lines] == [
        str(p) for p in range(0, 101, 10)]
    assert lines[-1] == "vexapack: packing: 100 % (40 of 40 MiB)"
    assert run(vexapack, "build", ini, "-o", tmp_path / "q.exe", "-q").stderr == ""

    leader, follower = pty.openpty()
    process = subprocess.Popen([str(vexapack), "build", str(ini), "-o", str(tmp_path / "b" / "setup.exe")],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=follower)
    os.close(follower)
    seen = b""
    try:
        while chunk := os.read(leader, 4096):
            seen += chunk
    except OSError:
        pass
    finally:
        os.close(leader)
    assert process.wait(timeout=120) == 0
    assert b"\rvexapack: packing: 100 % (40 of 40 MiB)" in seen and seen.count(b"\n") == 1
    assert (tmp_path / "a" / "setup.exe").read_bytes() == (tmp_path / "b" / "setup.exe").read_bytes()


@pytest.mark.parametrize("sent", [signal.SIGINT, signal.SIGTERM, signal.SIGHUP])
def test_an_interrupted_build_leaves_nothing(vexapack, tmp_path, sent):
    big, _ = packed_package(tmp_path, "big.msi", 0)
    os.truncate(big, 1900 << 20)   # a sparse tail: large at once, read at memory speed
    ini = write_ini(tmp_path / "setup.ini", {"PackageFile": "big.msi"})
    process = subprocess.Popen([str(vexapack), "build", str(ini), "-o", str(tmp_path / "setup.exe"), "-q"],
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 60
    while not any(p.name.startswith("setup.exe.vexapack-") for p in tmp_path.iterdir()):
        assert process.poll() is None and time.monotonic() < deadline, "the build ended before it was interrupted"
        time.sleep(0.002)
    process.send_signal(sent)
    assert process.wait(timeout=60) == 128 + sent
    assert sorted(p.name for p in tmp_path.iterdir()) == ["big.msi", "setup.ini"]


@pytest.fixture(scope="session")
def vexapack_exe():
    path = OUT / "vexapack.exe"
    if not path.exists():
        pytest.skip(f"{path} is not built (scripts/build.sh builds it)")
    return path


def test_windows_vexapack_works_alone_and_speaks_ci(wine, vexapack, vexapack_exe, project):
    folder, ini, _, _ = project
    tool = wine.drive_c / "lonely-tool"
    tool.mkdir()
    shutil.copyfile(vexapack_exe, tool / "vexapack.exe")   # no setup.exe beside it: the built-in stub
    work = wine.drive_c / "ci"
    shutil.copytree(folder, work)

    version = wine.run(tool / "vexapack.exe", "--version")
    assert version.returncode == 0 and version.stdout.strip().startswith("vexapack ")
    assert wine.run(tool / "vexapack.exe", "bogus").returncode == 2
    for output, reason in [("C:\\ci\\product.msi", "does not overwrite its inputs"), ("NUL", "is a device"),
                           ("C:\\ci", "is a folder")]:
        refused = wine.run(tool / "vexapack.exe", "build", "C:\\ci\\setup.ini", "-o", output)
        assert refused.returncode == 1 and reason in refused.stderr, (output, refused.stderr)
    built = wine.run(tool / "vexapack.exe", "build", "C:\\ci\\setup.ini", "--output=C:\\ci\\setup.exe", timeout=120)
    assert built.returncode == 0, built.stderr

    (folder / "linux").mkdir()   # the same file name, which the version resource holds
    assert run(vexapack, "build", ini, "-o", folder / "linux" / "setup.exe").returncode == 0
    assert (work / "setup.exe").read_bytes() == (folder / "linux" / "setup.exe").read_bytes()
