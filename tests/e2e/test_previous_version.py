"""Removing an installed other version under Wine: the ExistError question
with both versions, No ends the run, Yes removes the old version first."""

import pytest

from setups import pack, payload_settings, place_in
from vexa_e2e import IDNO, IDYES, build_msi

CODE = "{5E1D0A3C-7B2F-4C11-9E55-2D40C0FFEE01}"


def exist_text(name, installed, new):
    return (f"{name} Version {installed} is already installed. You must uninstall the existing version before "
            f"installing {name} Version {new}.\r\n\r\nDo you want to uninstall the existing version of {name}?"
            f"\r\n\r\nThe installed version is {'newer' if installed > new else 'older'} than the one this setup installs.")


@pytest.mark.parametrize("button", [IDNO, IDYES], ids=["no", "yes"])
def test_other_version_is_removed_only_when_the_user_agrees(wine, vexapack, tmp_path, button):
    old = build_msi(name="VexaPrevious", version="1.0.0", product_code=CODE)
    new = build_msi(name="VexaPrevious", version="2.0.0", product_code=CODE, seed=1)
    assert old.install(wine).returncode == 0
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(new, CmdLine="/qn")))

    program = wine.start(host)
    try:
        assert wine.ui.wait(new.name, timeout=60), wine.ui.windows()
        text = wine.ui.message_text(new.name)
        wine.ui.click(new.name, button)
        code = program.wait(timeout=240)
    finally:
        program.kill()

    assert text.splitlines() == exist_text(new.name, "1.0.0", "2.0.0").splitlines()
    if button == IDNO:
        assert code == 1
        assert new.recorded(wine)["ProductVersion"] == "1.0.0"
    else:
        assert code == 0
        assert new.is_installed(wine)
        assert new.recorded(wine)["ProductVersion"] == "2.0.0"


def test_same_version_asks_nothing(wine, vexapack, tmp_path):
    product = build_msi(name="VexaPreviousSame", version="1.0.0", product_code=CODE.replace("01}", "02}"))
    assert product.install(wine).returncode == 0
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product)))
    assert wine.run(host, "/qn", timeout=240).returncode == 0
