"""setup.exe's command line as deployment tools and admins write it, under
Wine: values holding action letters still get /I, whole arguments quoted
by Windows' argument builders are the launcher's switches or masked
properties, a bare word before the switches loses none of them, msiexec's
own /qn and /qb run unattended with Windows Installer's codes, and /? tells
what every switch does. Each run ends within a bound and is watched for
windows its mode forbids; a Linux parent sees 1603 as 67."""

import pytest

from content_files import transform_file
from setups import nothing_placed, pack, payload_settings, place_in
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import IDOK, build_msi

FAILED = 1603 % 256
PASSWORD = "Open Sesame42"
BRITISH = {"LC_ALL": "en_GB.UTF-8"}   # user LANGID 2057: in no list below


def msiexec_line(lines) -> str:
    [line] = [line for line in lines if line.startswith("msiexec command line: ")]
    return line


# Letters of an action switch inside a value are no action: msiexec gets /I
# (without it, msiexec shows its usage box and the /quiet run waits on it).
@pytest.mark.parametrize("argument, recorded", [
    ("VEXA_TEST_A=http://intranet/x", ("VEXA_TEST_A", "http://intranet/x")),
    # Wine writes an argument with a blank in quotes, as Windows' builders do.
    ("VEXA_TEST_B=C:/Apps/My Dir", ("VEXA_TEST_B", "C:/Apps/My Dir")),
], ids=["url", "quoted-dir"])
def test_quiet_with_action_letters_in_a_value_installs(wine, vexapack, tmp_path, argument, recorded):
    tag = "CLURL" if "http" in argument else "CLDIR"
    product = build_msi(name="VexaCmd" + tag)
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName=f"{tag}.TMP")))

    code, seen = run_watched(wine, host, "/quiet", argument, forbidden=launcher_captions(product), timeout=180)

    assert (code, seen) == (0, [])
    assert product.is_installed(wine)
    assert product.recorded(wine)[recorded[0]] == recorded[1]
    assert " /I " in msiexec_line(run_log(wine, product.name))


def test_quoted_password_switch_and_property_on_a_locked_setup(wine, vexapack, tmp_path):
    product = build_msi(name="VexaCmdQuotedPassword")
    settings = payload_settings(product, PackageFileName="CLPASS.TMP", Password=PASSWORD)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    folder = wine.drive_c / "cmd logs"

    # Both stand quoted whole on the command line: "/password=Open Sesame42"
    # and "VEXA_TEST_PASSWORD=Open Sesame42".
    code, seen = run_watched(wine, host, "/quiet", f"/password={PASSWORD}", f"VEXA_TEST_PASSWORD={PASSWORD}",
                             "/log", "C:\\cmd logs\\setup.log", forbidden=launcher_captions(product), timeout=180)

    assert (code, seen) == (0, [])
    assert product.is_installed(wine)
    # The property reached msiexec whole; the switch never did.
    assert product.recorded(wine)["VEXA_TEST_PASSWORD"] == PASSWORD
    ours = (folder / "setup.log").read_bytes().decode("latin-1")
    assert "Sesame" not in ours
    assert "Deployment switches: /quiet /log /password=***" in ours
    command = [line for line in ours.splitlines() if "msiexec command line: " in line]
    assert len(command) == 1 and '"VEXA_TEST_PASSWORD=***"' in command[0], command
    assert "/password" not in command[0].lower()
    # msiexec's own verbose log writes properties in clear (MsiHiddenProperties
    # aside), but the installation password never reached it.
    msi_log = (folder / "setup_msi.log").read_bytes().decode("utf-16-le", errors="replace") + \
        (folder / "setup_msi.log").read_bytes().decode("latin-1")
    assert "/password" not in msi_log.lower()


# The switches are taken first: a bare word before them, an empty argument,
# or /password without a value loses none of them, so a locked setup asks
# nobody and ends as a deployment system reads it.
@pytest.mark.parametrize("args, fault", [
    (("readme", "/quiet"), None),
    (("", "/quiet"), None),
    (("/password", "/quiet"), "Deployment switch refused: /password has no value"),
], ids=["bare-word", "empty-argument", "password-without-value"])
def test_locked_setup_keeps_quiet_behind_a_bare_word(wine, vexapack, tmp_path, args, fault):
    product = build_msi(name="VexaCmdBareWord")
    settings = payload_settings(product, PackageFileName="CLBARE.TMP", Password=PASSWORD)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    code, seen = run_watched(wine, host, *args, forbidden=launcher_captions(product), timeout=120)

    assert (code, seen) == (FAILED, [])
    assert nothing_placed(wine, "CLBARE.MSI")
    lines = run_log(wine, product.name)
    assert lines[-1] == "Run ended with exit code 1603: no valid password was given"
    assert (fault in lines) if fault else not any(line.startswith("Deployment switch refused") for line in lines)


# An admin types msiexec's /qn for setup.exe as for msiexec: nobody is asked
# (not even for the language the list lacks) and the code is msiexec's.
def test_msiexecs_qn_asks_nobody_and_ends_with_msiexecs_code(wine, vexapack, tmp_path):
    product = build_msi(name="VexaCmdQn")
    german = transform_file(tmp_path / "german.mst", 4000)
    settings = payload_settings(product, PackageFileName="CLQN.TMP", VexaInitLangDefault="English,1033",
                                Language1="German,1031", TransformFile1=german)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    forbidden = launcher_captions(product)

    code, seen = run_watched(wine, host, "/qn", "VEXA_TEST_FAIL=1", env=BRITISH, forbidden=forbidden, timeout=180)
    assert (code, seen) == (FAILED, [])
    assert not product.is_installed(wine)
    lines = run_log(wine, product.name)
    assert "msiexec's UI level on the command line: unattended, as under /quiet" in lines
    assert lines[-1].startswith("Run ended with exit code 1603: msiexec ended with exit code 1603")

    code, seen = run_watched(wine, host, "/qn", "VEXA_TEST_A=1", env=BRITISH, forbidden=forbidden, timeout=180)
    assert (code, seen) == (0, [])
    assert product.recorded(wine)["VEXA_TEST_A"] == "1"
    assert product.recorded(wine)["UILevel"] == "2"   # msiexec's own no-UI level, as typed
    lines = run_log(wine, product.name)
    assert "Language: entry 0, chosen unattended" in lines
    assert msiexec_line(lines).count("/qn") == 1


def test_help_box_tells_what_every_switch_does(wine, vexapack, tmp_path):
    product = build_msi(name="VexaCmdHelp")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName="CLHELP.TMP")))

    program = wine.start(host, "/?")
    try:
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        text = wine.ui.message_text(product.name)
        wine.ui.click(product.name, IDOK)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()

    for said in ("/quiet\tno window at all", "/passive\tthe progress window only", "/norestart\tnever restart",
                 "/log PATH\t", "/password=TEXT\tthe installation password", "/?\tthis list",
                 "PROPERTY=value", "/x removes the product", "/* ARGS passes ARGS verbatim",
                 "1602 cancelled", "1603 failed", "3010 restart needed", "1641 restarting"):
        assert said in text, (said, text)
    assert nothing_placed(wine, "CLHELP.MSI")
