"""setup.exe run by a deployment system under Wine: /quiet and /passive open
no question, a damaged or locked setup ends with Windows Installer's codes
and a log, an installed older version is removed (or kept, when the author
says so), /log puts both logs where it names, and setup.exe /x /qn removes the
product. A Linux parent sees an exit code modulo 256: 1603 arrives as 67."""

import pytest

from content_files import padded_package, transform_file
from setups import nothing_placed, pack, payload_settings, place_in, placed_package
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import LARGE_PAYLOAD, build_msi

FAILED = 1603 % 256
CORRUPT = "Corrupt installation detected."
BRITISH = {"LC_ALL": "en_GB.UTF-8"}   # user LANGID 2057: in no list below
GERMAN = {"LC_ALL": "de_DE.UTF-8"}    # user LANGID 1031


def no_payload_section(exe_bytes: bytes) -> bytes:
    data = bytearray(exe_bytes)
    at = data.find(b".VEXA\0\0\0", 0, 1536)
    assert at > 0
    data[at:at + 5] = b".VEXB"
    return bytes(data)


def test_quiet_damaged_launcher_fails_with_a_log_of_its_own_name(wine, vexapack, tmp_path):
    product = build_msi(name="VexaQuietDamaged")
    exe = pack(vexapack, tmp_path, payload_settings(product))
    exe.write_bytes(no_payload_section(exe.read_bytes()))
    host, windows_path = place_in(wine, exe, folder="quiet-damaged")

    code, seen = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product), timeout=60)

    assert (code, seen) == (FAILED, [])
    lines = run_log(wine, "Vexa")
    assert lines[0] == f"Vexa Setup {windows_path}, not configured"
    assert "Deployment switches: /quiet" in lines
    assert f"Message: {CORRUPT}" in lines
    assert lines[-1] == f"Run ended with exit code 1603: {CORRUPT}"


@pytest.mark.parametrize("keep", [False, True], ids=["removed", "kept"])
def test_quiet_over_an_installed_older_version(wine, vexapack, tmp_path, keep):
    code_of_product = "{5E1D0A3C-7B2F-4C11-9E55-2D40C0FFEE1" + ("1}" if keep else "0}")
    name = "VexaQuietKeep" if keep else "VexaQuietRemove"
    old = build_msi(name=name, version="1.0.0", product_code=code_of_product)
    new = build_msi(name=name, version="2.0.0", product_code=code_of_product, seed=1)
    assert old.install(wine).returncode == 0
    settings = payload_settings(new, PackageFileName=f"{name[:8].upper()}.TMP",
                                **({"UnattendedKeepExisting": 1} if keep else {}))
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    code, seen = run_watched(wine, host, "/quiet", forbidden=launcher_captions(new))

    assert seen == []
    lines = run_log(wine, new.name)
    question = [line for line in lines if line.startswith("Question: ")]
    assert len(question) == 1 and "Version 1.0.0 is already installed" in question[0], lines
    if keep:
        assert code == FAILED
        assert question[0].endswith("; answered unattended: No")
        assert new.recorded(wine)["ProductVersion"] == "1.0.0"
        assert lines[-1] == "Run ended with exit code 1603: the installed version was kept"
    else:
        assert code == 0
        assert question[0].endswith("; answered unattended: Yes")
        assert "Removal of version 1.0.0: removed" in lines
        assert new.recorded(wine)["ProductVersion"] == "2.0.0"
        assert lines[-1] == "Run ended with exit code 0: msiexec ended with exit code 0"


def test_quiet_locked_setup_needs_the_password_switch(wine, vexapack, tmp_path):
    product = build_msi(name="VexaQuietLocked")
    password = "OpenSesame42"
    settings = payload_settings(product, PackageFileName="QLOCKED.TMP", Password=password)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    forbidden = launcher_captions(product)

    assert run_watched(wine, host, "/quiet", forbidden=forbidden) == (FAILED, [])
    assert nothing_placed(wine, product, "QLOCKED.MSI")
    assert run_log(wine, product.name)[-1] == \
        "Run ended with exit code 1603: no valid password was given"

    code, seen = run_watched(wine, host, "/quiet", f"/password={password.lower()}", forbidden=forbidden)
    assert (code, seen) == (0, [])
    assert product.is_installed(wine)
    log = "\n".join(run_log(wine, product.name))
    assert "Deployment switches: /quiet /password=***" in log
    assert "sesame" not in log.lower()


@pytest.mark.parametrize("env, chosen", [(BRITISH, None), (GERMAN, "German")], ids=["not-listed", "listed"])
def test_quiet_language_is_chosen_without_the_dialog(wine, vexapack, tmp_path, env, chosen):
    tag = "QLANG" + ("DE" if chosen else "GB")
    product = build_msi(name="VexaQuietLang" + ("German" if chosen else "British"))
    german = transform_file(tmp_path / "german.mst", 4000)
    settings = payload_settings(product, PackageFileName=f"{tag}.TMP", VexaInitLangDefault="English,1033",
                                VexaInitLangAlwaysPrompt=1, Language1="German,1031", TransformFile1=german)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    code, seen = run_watched(wine, host, "/quiet", env=env, forbidden=launcher_captions(product))

    assert (code, seen) == (0, [])
    assert product.is_installed(wine)
    recorded = product.recorded(wine)
    if chosen:
        assert recorded["TRANSFORMS"] == wine.to_windows(placed_package(wine, product, f"{tag}.MST"))
        assert "Language: entry 1, chosen unattended" in run_log(wine, product.name)
    else:
        assert recorded.get("TRANSFORMS", "") == ""
        assert "Language: entry 0, chosen unattended" in run_log(wine, product.name)


def test_quiet_msiexec_failure_ends_with_its_code(wine, vexapack, tmp_path):
    product = build_msi(name="VexaQuietFails")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName="QFAIL.TMP")))

    code, seen = run_watched(wine, host, "/quiet", "VEXA_TEST_FAIL=1", forbidden=launcher_captions(product))

    assert (code, seen) == (FAILED, [])
    assert not product.is_installed(wine)
    assert run_log(wine, product.name)[-1] == ("Run ended with exit code 1603: msiexec ended with exit code 1603; "
                                               "/log PATH gives msiexec's verbose log")


def test_passive_shows_the_progress_window_and_asks_nothing(wine, vexapack, tmp_path):
    code_of_product = "{5E1D0A3C-7B2F-4C11-9E55-2D40C0FFEE20}"
    old = build_msi(name="VexaPassive", version="1.0.0", product_code=code_of_product)
    new = build_msi(name="VexaPassive", version="2.0.0", product_code=code_of_product, seed=1)
    assert old.install(wine).returncode == 0
    big = padded_package(new, tmp_path / "big.msi", 3 * LARGE_PAYLOAD)   # seconds of extraction
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(new, PackageFile=big,
                                                                       PackageFileName="PASSIVE.TMP")))
    # The driver is looking for the window before the launcher starts, so a
    # fast extraction, whose window lives a fraction of a second, is seen
    # too. A question (with the same caption) would keep the run waiting
    # until the time-out, since nobody answers it.
    watch = wine.ui.watch(new.name, timeout=120)
    try:
        code, seen = run_watched(wine, host, "/passive", forbidden=launcher_captions(new) - {new.name})
        shown = watch.seen()
    finally:
        watch.stop()

    assert (code, seen) == (0, [])
    assert shown, "the progress window never appeared"
    assert new.recorded(wine)["ProductVersion"] == "2.0.0"
    command = [line for line in run_log(wine, new.name) if line.startswith("msiexec command line: ")]
    assert len(command) == 1 and " /qb!- " in command[0], command


def test_log_puts_both_logs_at_the_named_place(wine, vexapack, tmp_path):
    product = build_msi(name="VexaQuietLog")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName="QLOG.TMP")))
    folder = wine.drive_c / "deploy logs" / "new"

    code, seen = run_watched(wine, host, "/quiet", "/log", "C:\\deploy logs\\new\\setup.log",
                             forbidden=launcher_captions(product))

    assert (code, seen) == (0, [])
    assert product.is_installed(wine)
    ours = folder / "setup.log"
    lines = ours.read_bytes().decode("latin-1").splitlines()
    assert any('/l*v "C:\\deploy logs\\new\\setup_msi.log"' in line for line in lines), lines
    assert (folder / "setup_msi.log").stat().st_size > 0
    assert not sorted(wine.drive_c.glob(f"users/**/{product.name} Setup *.log"))


def test_uninstall_switch_before_the_quiet_level_removes_the_product(wine, vexapack, tmp_path):
    product = build_msi(name="VexaQuietUninstall")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName="QUNINST.TMP")))
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert product.is_installed(wine)

    code, seen = run_watched(wine, host, "/x", "/qn", forbidden={"Install"})

    assert (code, seen) == (0, [])
    assert not product.is_installed(wine)


@pytest.mark.parametrize("locale, log_names", [
    # Its own code page: the product's name, or the launcher's where the
    # host cannot spell it in a file name (a machine without the locale).
    ("ru_RU.UTF-8", ("Установка Продукта", "Vexa")),
    # Another code page would garble the name: the launcher's own.
    ("en_US.UTF-8", ("Vexa",)),
], ids=["its-code-page", "another-code-page"])
def test_cyrillic_product_name_gives_a_log_on_every_system(wine, vexapack, tmp_path, locale, log_names):
    product = build_msi(name="VexaQuietCyrillic")
    settings = payload_settings(product, ProductName="Установка Продукта", CharSet=204,
                                PackageFileName="QCYRIL.TMP")
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    code, seen = run_watched(wine, host, "/quiet", env={"LC_ALL": locale}, forbidden={"Install"})

    assert (code, seen) == (0, [])
    found = [name for name in log_names if list(wine.drive_c.glob(f"users/**/{name} Setup *.log"))]
    assert len(found) == 1, found
    assert run_log(wine, found[0])[-1] == "Run ended with exit code 0: msiexec ended with exit code 0"
