"""Prerequisite entries under Wine, with stand-in installers (test_prerequisite.exe)
that write the registry value their check reads and exit with the code their
arguments name: the order, the checks before and after, the mode's arguments,
failures, restarts, the 64-bit view, an .msi through msiexec, the .NET
Framework's Release, and a download with the right and a wrong hash."""

import hashlib
import shutil

import pytest

from setups import pack, payload_settings, place_in
from test_runtime_download import sign
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import WINE_ARCH, build_msi
from vexa_e2e.paths import helper

KEY = r"HKLM\Software\VexaPrerequisites"
RUN_ONCE = r"HKCU\Software\Microsoft\Windows\CurrentVersion\RunOnce"
NDP_V4_FULL = r"HKLM\Software\Microsoft\NET Framework Setup\NDP\v4\Full"


@pytest.fixture
def clean(wine):
    """The stand-ins' log and values go with each test."""
    (wine.drive_c / "prereq.log").unlink(missing_ok=True)
    for view in (32, 64) if WINE_ARCH == "win64" else (None,):
        wine.reg_delete(KEY, view=view)
    wine.reg_delete(RUN_ONCE, "VexaStubReboot")
    yield
    for view in (32, 64) if WINE_ARCH == "win64" else (None,):
        wine.reg_delete(KEY, view=view)


def stand_in(folder, name):
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / name
    shutil.copyfile(helper("test_prerequisite"), target)
    return target


def runs(wine):
    log = wine.drive_c / "prereq.log"
    if not log.exists():
        return []
    return [tuple(line.split("|", 1)) for line in log.read_text(encoding="latin-1").splitlines()]


def entry(number, name, file, value, exit_code=0, writes=True, **more):
    """Prerequisite<number>: checked by KEY\\<name>\\Version; its run writes the value it checks for."""
    write = f"set={KEY}\\{name}\\Version={value}" if writes else ""
    keys = {f"Prerequisite{number}": name, f"PrerequisiteFile{number}": file,
            f"PrerequisiteCheck{number}": f"registry {KEY}\\{name}\\Version",
            f"PrerequisiteArgs{number}": f"/attended {write} exit={exit_code}",
            f"PrerequisiteQuietArgs{number}": f"/quiet {write} exit={exit_code}"}
    keys.update({f"{key}{number}": value for key, value in more.items()})
    return keys


def two_entries(tmp_path, **first):
    settings = entry(1, "Alpha", stand_in(tmp_path / "redist", "alpha.exe"), "2.0", PrerequisiteVersion="2.0",
                     **first)
    settings.update(entry(2, "Beta", stand_in(tmp_path / "redist", "beta.exe"), "1"))
    return settings


def setup_with(wine, vexapack, tmp_path, name, entries, **more):
    product = build_msi(name=name)
    settings = payload_settings(product, CmdLine="/qn", **more)
    settings.update(entries)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    return product, host


def test_missing_entries_run_in_order_then_the_product_and_present_ones_do_not(wine, vexapack, tmp_path, clean):
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreOrder", two_entries(tmp_path))

    code, seen = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product))

    assert (code, seen) == (0, [])
    assert runs(wine) == [("alpha.exe", f"/quiet set={KEY}\\Alpha\\Version=2.0 exit=0"),
                          ("beta.exe", f"/quiet set={KEY}\\Beta\\Version=1 exit=0")]
    assert product.is_installed(wine)
    lines = run_log(wine, product.name)
    assert "Prerequisite 1 before: found nothing; missing" in lines, lines
    assert "Prerequisite 1 after its run: found 2.0; installed" in lines, lines
    assert "Prerequisite 2: exit code 0, installed" in lines, lines
    product.uninstall(wine)

    (wine.drive_c / "prereq.log").unlink()
    code, _ = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product))
    assert code == 0
    assert runs(wine) == []
    assert product.is_installed(wine)
    product.uninstall(wine)


def test_an_older_version_runs_only_that_entry_with_the_attended_arguments(wine, vexapack, tmp_path, clean):
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreOlder", two_entries(tmp_path))
    wine.reg_add(KEY + r"\Alpha", "Version", "1.9.9", view=32)
    wine.reg_add(KEY + r"\Beta", "Version", "1", view=32)

    assert wine.run(host, timeout=240).returncode == 0
    lines = run_log(wine, product.name)

    assert runs(wine) == [("alpha.exe", f"/attended set={KEY}\\Alpha\\Version=2.0 exit=0")], "\n".join(lines)
    assert product.is_installed(wine)
    product.uninstall(wine)


@pytest.mark.parametrize("switches", [("/quiet", "/norestart"), ("/quiet",)], ids=["norestart", "restart"])
def test_a_failing_entry_stops_the_run(wine, vexapack, tmp_path, clean, switches):
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreFail" + str(len(switches)),
                               two_entries(tmp_path, exit_code=1603, writes=False))

    code, seen = run_watched(wine, host, *switches, forbidden=launcher_captions(product))

    assert (code, seen) == (1603 % 256, [])
    assert [name for name, _ in runs(wine)] == ["alpha.exe"]
    assert not product.is_installed(wine)
    assert wine.reg_query(RUN_ONCE, "VexaStubReboot") is None
    lines = run_log(wine, product.name)
    assert "Prerequisite 1: exit code 1603, failed" in lines, lines
    assert lines[-1] == ("Run ended with exit code 1603: Alpha could not be installed (exit code 1603). "
                         "(the prerequisite's installer ended with exit code 1603)"), lines


def test_a_restart_request_goes_on_to_the_product_and_ends_with_3010(wine, vexapack, tmp_path, clean):
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPre3010", two_entries(tmp_path, exit_code=3010))

    code, seen = run_watched(wine, host, "/quiet", "/norestart", forbidden=launcher_captions(product))

    assert (code, seen) == (3010 % 256, [])
    assert [name for name, _ in runs(wine)] == ["alpha.exe", "beta.exe"]
    assert product.is_installed(wine)
    lines = run_log(wine, product.name)
    assert "Restart needed: not asked (/norestart)" in lines, lines
    product.uninstall(wine)


def test_an_entry_found_only_after_the_restart_runs_setup_again_after_it(wine, vexapack, tmp_path, clean):
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreResume",
                               two_entries(tmp_path, exit_code=3010, writes=False))

    code, _ = run_watched(wine, host, "/quiet", "/norestart", forbidden=launcher_captions(product))

    assert code == 3010 % 256
    assert [name for name, _ in runs(wine)] == ["alpha.exe"]
    assert not product.is_installed(wine)
    command = wine.reg_query(RUN_ONCE, "VexaStubReboot")
    assert command == f'"{wine.to_windows(host)}" /quiet /norestart', command
    run_log(wine, product.name)

    # After the restart: what the entry installed is there, the rest goes on.
    wine.reg_add(KEY + r"\Alpha", "Version", "2.0", view=32)
    (wine.drive_c / "prereq.log").unlink()
    code, _ = run_watched(wine, host, "/quiet", "/norestart", forbidden=launcher_captions(product))
    assert code == 0
    assert [name for name, _ in runs(wine)] == ["beta.exe"]
    assert product.is_installed(wine)
    product.uninstall(wine)


def test_an_x64_entry_reads_the_64_bit_view_and_is_skipped_on_32_bit_windows(wine, vexapack, tmp_path, clean):
    exe = stand_in(tmp_path / "redist", "vc_redist.x64.exe")
    settings = {"Prerequisite1": "VC x64", "PrerequisiteFile1": exe, "PrerequisiteArchitecture1": "x64",
                "PrerequisiteCheck1": f"registry {KEY}\\VC\\Version", "PrerequisiteVersion1": "v14.40.33810.00",
                "PrerequisiteQuietArgs1": f"set64={KEY}\\VC\\Version=v14.40.33810.00"}
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreX64", settings)

    code, _ = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product))

    assert code == 0
    assert product.is_installed(wine)
    lines = run_log(wine, product.name)
    if WINE_ARCH == "win64":
        assert [name for name, _ in runs(wine)] == ["vc_redist.x64.exe"]
        assert "Prerequisite 1 after its run: found v14.40.33810.00; installed" in lines, lines
    else:
        assert runs(wine) == []
        assert "Prerequisite 1 skipped: not for this machine" in lines, lines
    product.uninstall(wine)


def test_an_msi_entry_installs_through_msiexec_and_is_found_by_its_product_code(wine, vexapack, tmp_path, clean):
    vendor = build_msi(name="VexaPreVendorTools")
    settings = {"Prerequisite1": "Vendor Tools", "PrerequisiteFile1": vendor.path,
                "PrerequisiteCheck1": f"product {vendor.product_code}"}
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreMsi", settings)

    code, _ = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product))

    assert code == 0
    assert vendor.is_installed(wine)
    assert product.is_installed(wine)
    lines = run_log(wine, product.name)
    assert any(line.startswith("Prerequisite 1 after its run: found 1.0.0; installed") for line in lines), lines
    product.uninstall(wine)
    vendor.uninstall(wine)


@pytest.mark.parametrize("release, runs_it", [(528040, False), (461808, True)], ids=["4.8", "4.7.2"])
def test_netfx_against_four_eight(wine, vexapack, tmp_path, clean, release, runs_it):
    exe = stand_in(tmp_path / "redist", "ndp48.exe")
    settings = {"Prerequisite1": ".NET Framework 4.8", "PrerequisiteFile1": exe, "PrerequisiteCheck1": "netfx",
                "PrerequisiteVersion1": "4.8", "PrerequisiteQuietArgs1": f"dword={NDP_V4_FULL.replace(' ', '%20')}\\Release=528040"}
    product, host = setup_with(wine, vexapack, tmp_path, f"VexaPreNetFx{release}", settings)
    try:
        wine.reg_add(NDP_V4_FULL, "Release", release, kind="REG_DWORD", view=32)
        code, _ = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product))
        lines = run_log(wine, product.name)
        assert code == 0, "\n".join(lines)
        assert [name for name, _ in runs(wine)] == (["ndp48.exe"] if runs_it else [])
        assert product.is_installed(wine)
        product.uninstall(wine)
    finally:
        wine.reg_delete(NDP_V4_FULL, "Release", view=32)


@pytest.mark.parametrize("right", [True, False], ids=["right-hash", "wrong-hash"])
def test_a_downloaded_entry_runs_only_with_its_hash(wine, vexapack, tmp_path, clean, servers, right):
    root = tmp_path / "www"
    root.mkdir()
    signed = sign(tmp_path / "work", stand_in(tmp_path / "work", "plain.exe"), root / "webview2.exe")
    digest = hashlib.sha256(signed.read_bytes()).hexdigest() if right else "0" * 64
    server = servers.nginx(root)
    settings = {"Prerequisite1": "WebView2", "PrerequisiteUrl1": f"http://{server.address}/webview2.exe",
                "PrerequisiteSize1": signed.stat().st_size, "PrerequisiteHash1": digest,
                "PrerequisiteCheck1": f"registry {KEY}\\WebView2\\pv",
                "PrerequisiteQuietArgs1": f"/silent /install set={KEY}\\WebView2\\pv=120.0.2210.91"}
    product, host = setup_with(wine, vexapack, tmp_path, "VexaPreDownload" + str(right), settings)

    code, _ = run_watched(wine, host, "/quiet", forbidden=launcher_captions(product))

    lines = run_log(wine, product.name)
    if right:
        assert code == 0
        assert runs(wine) == [("prerequisite.exe", f"/silent /install set={KEY}\\WebView2\\pv=120.0.2210.91")]
        assert product.is_installed(wine)
        product.uninstall(wine)
    else:
        assert code == 1603 % 256
        assert runs(wine) == []
        assert not product.is_installed(wine)
        assert any(line.startswith("Download refused: Sha256=mismatch") for line in lines), "\n".join(lines)
