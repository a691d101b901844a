"""Placement through links under Wine: a folder below the common files folder
that is a symbolic link (made on the Linux side, which Wine reports as a
reparse point) is never written through; the package goes to a temporary
name instead and still installs.

Wine 8 reports no reparse point for a symbolic link to a file, neither by
name nor by handle, so a link at the package file itself cannot be told from
the file under Wine and is left to the host tests."""

import pytest

from content_files import transform_file
from setups import pack, payload_settings, place_in
from vexa_e2e import build_msi

GERMAN = {"LC_ALL": "de_DE.UTF-8"}    # user LANGID 1031, so the transform is placed too


def placing_lines(wine, product_name):
    logs = sorted(wine.drive_c.glob(f"users/**/{product_name} Setup *.log"))
    assert logs
    return [line for line in logs[-1].read_bytes().decode("latin-1").splitlines() if " Placing " in line]


@pytest.fixture
def linked_package_folder(wine):
    """Common Files\\Vexa Installation Wizard as a link to an empty folder elsewhere on drive C."""
    elsewhere = wine.drive_c / "elsewhere"
    elsewhere.mkdir()
    link = wine.common_files / "Vexa Installation Wizard"
    assert not link.exists()
    link.symlink_to(elsewhere)
    yield elsewhere
    link.unlink()


def test_a_linked_package_folder_is_not_written_through(wine, vexapack, tmp_path, linked_package_folder):
    product = build_msi(name="VexaLinkedFolder")
    settings = payload_settings(product, PackageFileName="LINKED.TMP", CmdLine="/qn",
                                VexaInitLangDefault="English,1033", Language1="German,1031",
                                TransformFile1=transform_file(tmp_path / "german.mst", 5000))
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    assert wine.run(host, env=GERMAN, timeout=240).returncode == 0

    assert list(linked_package_folder.iterdir()) == []
    assert product.is_installed(wine)
    placed = placing_lines(wine, product.name)
    assert len(placed) == 2 and all("\\KVB" in line.upper() for line in placed), placed
