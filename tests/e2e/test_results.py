"""What a run tells a deployment system, under Wine: a property on the command
line keeps the chosen language's transform (unless the caller names its own),
an installed newer version is never downgraded unattended (1638, seen as 102
by a Linux parent), two products whose packages share a name keep each
other's placed package, runs started at once write a log each, and the log
tells each password try without its text."""

import pytest

from content_files import transform_file
from setups import pack, payload_settings, place_in, placed_package
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import IDOK, build_msi

GERMAN = {"LC_ALL": "de_DE.UTF-8"}    # user LANGID 1031, listed below
NEWER_KEPT = 1638 % 256
FAILED = 1603 % 256
PASSWORD_EDIT = 1005


def german_setup(vexapack, tmp_path, product, tag):
    german = transform_file(tmp_path / "german.mst", 4000)
    return pack(vexapack, tmp_path, payload_settings(product, PackageFileName=f"{tag}.TMP",
                                                     VexaInitLangDefault="English,1033",
                                                     Language1="German,1031", TransformFile1=german))


def test_a_property_keeps_the_languages_transform(wine, vexapack, tmp_path):
    product = build_msi(name="VexaResultsProperty")
    host, _ = place_in(wine, german_setup(vexapack, tmp_path, product, "RPROP"), folder="results-property")

    code, seen = run_watched(wine, host, "/quiet", "VEXA_TEST_A=from-the-tail", env=GERMAN,
                             forbidden=launcher_captions(product))

    assert (code, seen) == (0, [])
    recorded = product.recorded(wine)
    placed = wine.to_windows(placed_package(wine, product, "RPROP.MST"))
    assert recorded["TRANSFORMS"] == placed
    assert recorded["VEXA_TEST_A"] == "from-the-tail"
    assert f"TRANSFORMS for msiexec: {placed}" in run_log(wine, product.name)


def test_the_callers_own_transforms_win(wine, vexapack, tmp_path):
    product = build_msi(name="VexaResultsCallersTransform")
    host, _ = place_in(wine, german_setup(vexapack, tmp_path, product, "RCALLER"), folder="results-caller")
    mine = transform_file(wine.drive_c / "results-caller" / "mine.mst", 2000)
    windows_mine = wine.to_windows(mine)

    code, seen = run_watched(wine, host, "/quiet", f"TRANSFORMS={windows_mine}", env=GERMAN,
                             forbidden=launcher_captions(product))

    assert (code, seen) == (0, [])
    assert product.recorded(wine)["TRANSFORMS"] == windows_mine
    assert f"TRANSFORMS for msiexec: {windows_mine}" in run_log(wine, product.name)


@pytest.mark.parametrize("installed, offered", [("2.0.0", "1.0.0"), ("1.0.0", "2.0.0")],
                         ids=["newer-kept", "older-upgraded"])
def test_quiet_never_downgrades(wine, vexapack, tmp_path, installed, offered):
    code_of_product = "{5E1D0A3C-7B2F-4C11-9E55-2D40C0FFEE3" + ("0}" if installed > offered else "1}")
    name = "VexaResultsDowngrade" if installed > offered else "VexaResultsUpgrade"
    old = build_msi(name=name, version=installed, product_code=code_of_product)
    new = build_msi(name=name, version=offered, product_code=code_of_product, seed=1)
    assert old.install(wine).returncode == 0
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(new)), folder=f"results-{offered}")

    code, seen = run_watched(wine, host, "/quiet", forbidden=launcher_captions(new))

    assert seen == []
    lines = run_log(wine, new.name)
    if installed > offered:
        assert code == NEWER_KEPT
        assert new.recorded(wine)["ProductVersion"] == installed
        assert f"Installed version {installed} is newer than this setup's version {offered}: it is kept" in lines
        assert lines[-1] == "Run ended with exit code 1638: a newer version is installed and was kept"
    else:
        assert code == 0
        assert f"Removal of version {installed}: removed" in lines
        assert new.recorded(wine)["ProductVersion"] == offered
    old.uninstall(wine)


def test_two_products_with_one_package_name_keep_their_placed_packages(wine, vexapack, tmp_path):
    first = build_msi(name="VexaResultsSharedNameA")
    second = build_msi(name="VexaResultsSharedNameB", seed=1)
    for product in (first, second):
        exe = pack(vexapack, tmp_path / product.name, payload_settings(product, PackageFileName="SHARED.TMP"))
        host, _ = place_in(wine, exe, folder=f"results-{product.name}")
        assert run_watched(wine, host, "/quiet", forbidden=launcher_captions(product)) == (0, [])
        assert product.is_installed(wine)
    for product in (first, second):
        placed = placed_package(wine, product, "SHARED.MSI")
        assert placed.read_bytes() == product.path.read_bytes(), placed
        assert product.recorded(wine)["OriginalDatabase"] == wine.to_windows(placed)


def test_runs_started_at_once_write_a_log_each(wine, vexapack, tmp_path):
    product = build_msi(name="VexaResultsThreeLogs")
    # Locked, no password given: each run ends at once, before anything is placed.
    settings = payload_settings(product, PackageFileName="RTHREE.TMP", Password="secret")
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings), folder="results-three")
    programs = [wine.start(host, "/quiet") for _ in range(3)]
    try:
        codes = [program.wait(timeout=120) for program in programs]
    finally:
        for program in programs:
            program.kill()

    assert codes == [FAILED] * 3
    logs = sorted(wine.drive_c.glob(f"users/**/{product.name} Setup *.log"))
    try:
        assert len(logs) == 3, logs
        for log in logs:
            lines = log.read_bytes().decode("latin-1").splitlines()
            assert sum("Run ended with exit code 1603" in line for line in lines) == 1, (log, lines)
    finally:
        for log in logs:
            log.unlink()


def test_the_log_tells_each_password_try_without_its_text(wine, vexapack, tmp_path):
    product = build_msi(name="VexaResultsPasswordTries")
    password = "Open Sesame 42"
    settings = payload_settings(product, CmdLine="/qn", PackageFileName="RPASS.TMP", Password=password)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings), folder="results-password")
    program = wine.start(host)
    try:
        for text in ("guessed wrong", password):
            assert wine.ui.wait("Enter Password", timeout=90), wine.ui.windows()
            wine.ui.type("Enter Password", PASSWORD_EDIT, text)
            wine.ui.click("Enter Password", IDOK)
        assert program.wait(timeout=240) == 0
    finally:
        program.kill()

    assert product.is_installed(wine)
    lines = run_log(wine, product.name)
    tries = [line for line in lines if line.startswith("Password dialog: ")]
    assert tries == ["Password dialog: refused", "Password dialog: accepted"], lines
    text = "\n".join(lines).lower()
    assert "guessed" not in text and "sesame" not in text
