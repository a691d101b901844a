"""The launcher end to end under Wine: a payload installs its product, the
progress window and Cancel, side-configuration mode, and damaged launchers."""

import subprocess
import threading

import pytest

from content_files import padded_package
from setups import nothing_placed, pack, payload_settings, place_in, placed_package, write_ini
from vexa_e2e import IDOK, LARGE_PAYLOAD, absent, build_msi

CORRUPT = "Corrupt installation detected."
CRC_ERROR = "Corrupt installation detected, check source media or re-download."
SPACE_ERROR = "Not enough free temporary disk space."


def run_expecting_box(prefix, host, caption="Install", timeout=60):
    """Runs the launcher up to its message box: (box text, exit code) after OK.

    A person's run: its setup configures CmdLine=/qn to hide msiexec's UI, as a
    /qn typed on the command line would make the run unattended, with no box
    at all."""
    program = prefix.start(host)
    try:
        assert prefix.ui.wait(caption, timeout=timeout), f"no box {caption!r}: {prefix.ui.windows()}"
        text = prefix.ui.message_text(caption)
        prefix.ui.click(caption, IDOK)
        return text, program.wait(timeout=60)
    finally:
        program.kill()


def test_payload_installs_quietly(wine, vexapack, tmp_path):
    product = build_msi(name="VexaPayloadQuiet")
    exe = pack(vexapack, tmp_path, payload_settings(product))
    host, windows_path = place_in(wine, exe)

    result = wine.run(host, "/qn", timeout=240)

    assert result.returncode == 0
    assert placed_package(wine, product).read_bytes() == product.path.read_bytes()
    assert product.is_installed(wine)
    recorded = product.recorded(wine)
    assert recorded["VEXA_SETUP_EXE_PATH"] == windows_path
    assert recorded["VexaSourceDir"] == str(windows_path).rsplit("\\", 1)[0]


def test_progress_window_shows_and_cancel_leaves_nothing(wine, vexapack, tmp_path):
    # extraction only: a small package grown with random bytes
    product = build_msi(name="VexaProgressTest", product_code="{6A1B2C3D-0000-4000-8000-000000000001}")
    big = padded_package(product, tmp_path / "big.msi", 12 * LARGE_PAYLOAD)
    exe = pack(vexapack, tmp_path, {"ProductName": "Vexa Progress Test", "ProductCode": "{6A1B2C3D-0000-4000-8000-000000000001}",
                                    "ProductVersion": "1.0.0", "PackageFile": big, "PackageFileName": "BIG.TMP"})
    host, _ = place_in(wine, exe)
    # The driver waits for the window and clicks in one go, started first: a
    # separate wait, then click, can come after a fast extraction has ended.
    clicks = []
    clicker = threading.Thread(target=lambda: clicks.append(wine.ui.click("Vexa Progress Test", 2, wait=120)))
    clicker.start()
    program = wine.start(host)
    try:
        clicker.join(timeout=180)
        assert clicks, "the progress window never appeared"
        assert program.wait(timeout=120) == 1
    finally:
        program.kill()
    assert nothing_placed(wine, product, "BIG.MSI")


def test_side_configuration_installs_from_the_launcher_folder(wine, setup_exe):
    product = build_msi(name="VexaSideConfig")
    folder = wine.drive_c / "side"
    folder.mkdir()
    stub = folder / "setup.exe"
    stub.write_bytes(setup_exe.read_bytes())
    (folder / "product.msi").write_bytes(product.path.read_bytes())
    write_ini(folder / "setup.ini", {"ProductFile": "product.msi", "ProductCode": product.product_code,
                                     "ProductVersion": product.version, "CmdLine": "/qn"})

    assert wine.run(stub, timeout=240).returncode == 0
    assert product.is_installed(wine)


@pytest.mark.parametrize("ini", [None, {"ProductCode": "", "ProductVersion": "1.0", "ProductFile": "x.msi"}],
                         ids=["no ini", "empty ProductCode"])
def test_side_configuration_without_product_ends_silently(wine, setup_exe, ini):
    folder = wine.drive_c / ("empty-" + ("none" if ini is None else "code"))
    folder.mkdir()
    stub = folder / "setup.exe"
    stub.write_bytes(setup_exe.read_bytes())
    if ini is not None:
        write_ini(folder / "setup.ini", ini)
    # A message box would keep the program waiting until the time-out.
    assert wine.run(stub, timeout=60).returncode == 0


def damaged(exe_bytes: bytes, how: str) -> bytes:
    data = bytearray(exe_bytes)
    if how == "one byte longer":
        data += b"\0"
    elif how == "no payload section":
        at = data.find(b".VEXA\0\0\0", 0, 1536)
        assert at > 0
        data[at:at + 5] = b".VEXB"
    return bytes(data)


@pytest.mark.parametrize("how", ["one byte longer", "no payload section"])
def test_damaged_launcher_is_reported_as_corrupt(wine, vexapack, tmp_path, how):
    product = build_msi(name="VexaDamaged")
    exe = pack(vexapack, tmp_path, payload_settings(product, CmdLine="/qn"))
    exe.write_bytes(damaged(exe.read_bytes(), how))
    host, _ = place_in(wine, exe, folder="damaged-" + how.replace(" ", "-"))
    assert run_expecting_box(wine, host) == (CORRUPT, 0)
    assert not product.is_installed(wine)


def test_flipped_package_byte_is_a_crc_error(wine, vexapack, tmp_path):
    product = build_msi(name="VexaFlipped", payload_size=300_000)
    exe = pack(vexapack, tmp_path, payload_settings(product, ExpectedFileSize=0, CmdLine="/qn"))
    data = bytearray(exe.read_bytes())
    package = product.path.read_bytes()
    at = data.find(package[4096:4160])
    assert at > 0
    data[at + 10] ^= 0x01
    exe.write_bytes(bytes(data))
    host, _ = place_in(wine, exe, folder="flipped")
    assert run_expecting_box(wine, host) == (CRC_ERROR, 1)
    assert nothing_placed(wine, product)


@pytest.fixture
def small_disk(tmp_path):
    mount_point = tmp_path / "small-disk"
    mount_point.mkdir()
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(mount_point)]).returncode != 0:
        pytest.skip("cannot mount a tmpfs here")
    yield mount_point
    subprocess.run(["umount", "-l", str(mount_point)])


def test_full_disk_is_a_space_error(fresh_wine, vexapack, tmp_path, small_disk):
    wine = fresh_wine
    product = build_msi(name="VexaFullDisk", payload_size=3_000_000)
    exe = pack(vexapack, tmp_path, payload_settings(product, CmdLine="/qn"))
    wine.map_drive("t", small_disk)
    wine.reg_add("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", "T:\\Common Files", view=32)
    host, _ = place_in(wine, exe, folder="fulldisk")
    assert run_expecting_box(wine, host) == (SPACE_ERROR, 1)
    assert absent(small_disk / "Common Files" / "Vexa Installation Wizard" / product.product_code / "PRODUCT.MSI",
                  small_disk)
