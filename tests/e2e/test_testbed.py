"""The test bed itself: Wine runs, the registry, test MSIs and the UI driver."""

import subprocess
from pathlib import Path

import pytest

from vexa_e2e import (IDCANCEL, IDNO, IDOK, LARGE_PAYLOAD, NINE_X_VERSION, NT_VERSION, VER_TEXT, WINDOWS_VERSION,
                      WINE_ARCH, UiError, absent, build_msi, helper, lease_loopback_address)
from vexa_e2e.prefix import _merge_dll_overrides
from vexa_e2e.registry import parse_export


def test_run_returns_exit_code_and_passes_environment_and_folder(wine, tmp_path):
    assert wine.run("cmd", "/c", "exit", "42").returncode == 42

    result = wine.run("cmd", "/c", "echo", "%VEXA_PROBE%", env={"VEXA_PROBE": "seen"})
    assert result.stdout.strip() == "seen"

    folder = tmp_path / "work dir"
    folder.mkdir()
    result = wine.run("cmd", "/c", "cd", cwd=wine.to_windows(folder))
    assert result.stdout.strip().lower() == wine.to_windows(folder).lower()


@pytest.mark.parametrize("extra, merged", [
    (None, "mscoree,mshtml="),
    ("wininet=d", "wininet=d;mscoree,mshtml="),
    ("version,msi,wininet,msvfw32=n,b", "version,msi,wininet,msvfw32=n,b;mscoree,mshtml="),
    ("mshtml=n", "mshtml=n;mscoree="),          # the test's own choice wins
    ("mscoree,mshtml=b", "mscoree,mshtml=b"),
])
def test_dll_overrides_of_a_test_are_merged_with_the_harness_ones(extra, merged):
    assert _merge_dll_overrides(extra) == merged


def test_background_program_can_be_waited_for_and_killed(wine):
    quick = wine.start("cmd", "/c", "exit", "3")
    assert quick.wait(60) == 3

    hanging = wine.start(helper("message_box_probe"), "Never answered", "nobody clicks")
    assert wine.ui.wait("Never answered")
    hanging.kill()
    assert hanging.poll() is not None
    assert wine.ui.gone("Never answered")


# The program files folder a 32-bit program such as the launcher sees.
PROGRAM_FILES = {"win64": "C:\\Program Files (x86)", "win32": "C:\\Program Files"}


def test_prefix_has_the_chosen_architecture_and_its_folders(wine):
    assert wine.arch == WINE_ARCH
    assert (wine.drive_c / "windows" / "syswow64").is_dir() == (WINE_ARCH == "win64")
    assert wine.to_windows(wine.program_files) == PROGRAM_FILES[WINE_ARCH]
    assert wine.to_windows(wine.common_files) == PROGRAM_FILES[WINE_ARCH] + "\\Common Files"
    assert wine.program_files.is_dir() and wine.common_files.is_dir()


def test_paths_convert_both_ways(wine):
    inside = wine.program_files / "a b.exe"
    windows_path = PROGRAM_FILES[WINE_ARCH] + "\\a b.exe"
    assert wine.to_windows(inside) == windows_path
    assert wine.to_windows("/tmp/x/setup.exe") == "Z:\\tmp\\x\\setup.exe"
    assert wine.to_host(windows_path) == inside.resolve()
    assert wine.to_host("Z:\\tmp\\x") == Path("/tmp/x")
    with pytest.raises(ValueError):
        wine.to_host("relative\\path")


def test_absence_counts_only_below_a_folder_that_exists(tmp_path):
    root = tmp_path / "Common Files"
    placed = root / "Vexa Installation Wizard" / "PRODUCT.MSI"
    with pytest.raises(AssertionError, match="proves nothing"):
        absent(placed, root)          # the wrong folder: nothing to look at
    root.mkdir()
    assert absent(placed, root)
    placed.parent.mkdir()
    placed.write_bytes(b"x")
    assert not absent(placed, root)
    with pytest.raises(AssertionError, match="not below"):
        absent(tmp_path / "elsewhere.msi", root)


def test_registry_values_round_trip_in_both_views(wine):
    key = "HKLM\\Software\\VexaTestbed"
    wine.reg_add(key, "Text", "C:\\Program Files\\x \"quoted\" ä", view=32)
    wine.reg_add(key, "Number", 1234, kind="REG_DWORD", view=32)

    assert wine.reg_values(key, view=32) == {"Text": "C:\\Program Files\\x \"quoted\" ä", "Number": 1234}
    if wine.arch == "win64":
        assert wine.reg_query(key, "Text", view=64) is None  # the 32-bit view is redirected
    else:
        assert wine.reg_query(key, "Text", view=64) == "C:\\Program Files\\x \"quoted\" ä"  # one view only
    wine.reg_delete(key, "Text", view=32)
    assert wine.reg_query(key, "Text", view=32) is None
    assert wine.reg_values("HKCU\\Software\\NoSuchKeyAtAll") is None


# The pin reaches programs, and so does a switch to the other family's version
# (the one the platform tests take) and back.
def test_windows_version_is_pinned_and_the_setting_reaches_programs(wine):
    if WINDOWS_VERSION not in VER_TEXT:
        pytest.skip(f"no known ver text for {WINDOWS_VERSION}")
    pinned = VER_TEXT[WINDOWS_VERSION]
    assert pinned in wine.run("cmd", "/c", "ver").stdout
    other = NT_VERSION if WINDOWS_VERSION == NINE_X_VERSION else NINE_X_VERSION
    wine.set_windows_version(other)
    try:
        assert VER_TEXT[other] in wine.run("cmd", "/c", "ver").stdout
    finally:
        wine.set_windows_version()
    assert pinned in wine.run("cmd", "/c", "ver").stdout


@pytest.mark.parametrize("export, key, expected", [
    ('[HKEY_CURRENT_USER\\A]\n"S"="x \\"q\\" \\\\y"\n@="default"\n', "HKCU\\A", {"S": 'x "q" \\y', "": "default"}),
    ('[HKEY_LOCAL_MACHINE\\A]\n"D"=dword:0000002a\n"B"=hex:01,ff\n', "HKLM\\A", {"D": 42, "B": b"\x01\xff"}),
    # long data continues on the next lines after a backslash
    ('[HKEY_CURRENT_USER\\A]\n"E"=hex(2):25,00,41,00,\\\n  25,00,00,00\n', "hkcu\\a", {"E": "%A%"}),
    ('[HKEY_CURRENT_USER\\A]\n"M"=hex(7):61,00,00,00,62,00,00,00,00,00\n', "HKCU\\A", {"M": ["a", "b"]}),
    # values of subkeys are not the key's own
    ('[HKEY_CURRENT_USER\\A]\n"X"="1"\n\n[HKEY_CURRENT_USER\\A\\Sub]\n"Y"="2"\n', "HKCU\\A", {"X": "1"}),
])
def test_registry_export_parsing(export, key, expected):
    assert parse_export(export, key) == expected


def test_test_product_installs_and_records_what_msiexec_received(wine):
    package = build_msi(name="Testbed Recorder", version="2.3.4")
    launcher = "C:\\Some Folder\\setup.exe"
    result = package.install(wine, f"VEXA_SETUP_EXE_PATH={launcher}", "VEXA_TEST_A=alpha")
    assert result.returncode == 0, result.stdout + result.stderr

    recorded = package.recorded(wine)
    assert recorded["Installed"] == "1"
    assert recorded["VEXA_SETUP_EXE_PATH"] == launcher
    assert recorded["VEXA_TEST_A"] == "alpha"
    assert recorded["VEXADELAYEDREBOOT"] == ""
    assert recorded["OriginalDatabase"].lower() == wine.to_windows(package.path).lower()
    assert recorded["ProductVersion"] == "2.3.4"
    assert package.installed_file(wine).read_bytes() == package.payload()

    assert package.uninstall(wine).returncode == 0
    assert not package.is_installed(wine)
    assert absent(package.installed_file(wine), wine.program_files)


def test_test_products_differ_by_parameters_and_are_cached():
    small = build_msi(name="Testbed Sizes")
    assert build_msi(name="Testbed Sizes") == small
    other = build_msi(name="Testbed Sizes", version="1.0.1")
    assert other.product_code != small.product_code and other.upgrade_code == small.upgrade_code

    large = build_msi(name="Testbed Sizes", payload_size=LARGE_PAYLOAD)
    assert large.path.stat().st_size > LARGE_PAYLOAD
    assert small.path.stat().st_size < 64 * 1024


@pytest.mark.parametrize("style, button, exit_code", [
    (0, IDOK, IDOK),           # MB_OK
    (1, IDCANCEL, IDCANCEL),   # MB_OKCANCEL
    (4, IDNO, IDNO),           # MB_YESNO
])
def test_ui_driver_reads_and_answers_a_message_box(wine, tmp_path, style, button, exit_code):
    text = "Installation beschädigt.\nZweite Zeile"
    probe = wine.start(helper("message_box_probe"), "Install", text, style)
    try:
        ui = wine.ui
        assert ui.wait("Install", timeout=30)
        assert ("Install", "#32770") in ui.windows()
        assert ui.message_text("Install") == text
        assert button in [control_id for control_id, _, _ in ui.controls("Install")]

        shot = wine.screenshot(tmp_path / "box.png", caption="Install")
        left, top, right, bottom = ui.rect("Install")
        png = shot.read_bytes()
        assert png[:8] == b"\x89PNG\r\n\x1a\n"
        size = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
        assert size == (right - left, bottom - top) and size > (50, 30)

        ui.click("Install", button)
        assert probe.wait(30) == exit_code
        assert ui.gone("Install")
    finally:
        probe.kill()


def test_ui_driver_reports_what_it_cannot_find(wine):
    ui = wine.ui
    assert not ui.wait("No Such Window", timeout=0.3)
    assert ui.gone("No Such Window", timeout=0.3)
    with pytest.raises(UiError, match="no window"):
        ui.click("No Such Window", IDOK, wait=0.2)

    probe = wine.start(helper("message_box_probe"), "Only OK", "text")
    try:
        assert ui.wait("Only OK", timeout=30)
        with pytest.raises(UiError, match="no control"):
            ui.text("Only OK", 4242, wait=0.2)
    finally:
        probe.kill()


def test_loopback_leases_are_distinct_and_free():
    first, second = lease_loopback_address(), lease_loopback_address()
    try:
        assert first.address != second.address
        assert first.address.startswith("127.0.0.") and first.address != "127.0.0.1"
    finally:
        first.release()
        second.release()


def _curl(*args):
    result = subprocess.run(["curl", "-s", "-S", "--max-time", "20", *args], capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, timeout=60)
    return result.stdout


def test_servers_serve_proxy_and_replay(servers, tmp_path):
    root = tmp_path / "www"
    root.mkdir()
    (root / "file.txt").write_text("content\n")
    web = servers.nginx(root)
    url = f"http://{web.address}/file.txt"
    assert _curl(url) == "content\n"

    proxy = servers.tinyproxy(basic_auth=("user", "secret"))
    assert _curl("-x", f"http://user:secret@{proxy.address}:80", url) == "content\n"
    assert _curl("-x", f"http://{proxy.address}:80", "-o", "/dev/null", "-w", "%{http_code}", url) == "407"

    socks = servers.danted()
    assert _curl("--socks4", f"{socks.address}:80", url) == "content\n"

    replay = servers.replay(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
    assert _curl("-d", "a=1", f"http://{replay.address}/form") == "ok"
    assert replay.requests[0].startswith(b"POST /form HTTP/1.1\r\n")
    assert replay.requests[0].endswith(b"\r\n\r\na=1")
    assert len({web.address, proxy.address, socks.address, replay.address}) == 4


def test_ui_driver_works_lists_edits_and_buttons(wine):
    entries = ["English", "Deutsch", "Français"]
    probe = wine.start(helper("dialog_probe"), *entries)
    try:
        ui = wine.ui
        assert ui.wait("Probe Dialog", timeout=30)
        assert ui.items("Probe Dialog", 100) == entries
        assert ui.selected("Probe Dialog", 100) == -1
        ui.select("Probe Dialog", 100, 2)
        assert ui.selected("Probe Dialog", 100) == 2
        assert ui.text("Probe Dialog", 103) == "selected 2"  # the dialog saw LBN_SELCHANGE

        assert not ui.enabled("Probe Dialog", 102)
        with pytest.raises(UiError, match="disabled"):
            ui.click("Probe Dialog", 102)

        ui.type("Probe Dialog", 101, "typed ü")
        ui.click("Probe Dialog", IDOK)
        assert probe.wait(30) == 1
        assert probe.stdout == "typed ü"
    finally:
        probe.kill()

    probe = wine.start(helper("dialog_probe"), *entries)
    try:
        wine.ui.dblclick("Probe Dialog", 100, 1, wait=30)
        assert probe.wait(30) == 11
    finally:
        probe.kill()


def test_a_prefix_leaves_the_template_untouched(fresh_wine, wine_template):
    system_file = fresh_wine.drive_c / "windows" / "system32" / "msiexec.exe"
    template_file = wine_template / "drive_c" / "windows" / "system32" / "msiexec.exe"
    before = template_file.read_bytes()
    system_file.write_bytes(b"planted")
    fresh_wine.reg_add("HKCU\\Software\\VexaTestbed", "Mark", "1")
    fresh_wine.stop()  # the registry reaches the prefix's files when its server ends

    assert template_file.read_bytes() == before
    assert "VexaTestbed" not in (wine_template / "user.reg").read_text(errors="replace")
    assert "VexaTestbed" in (fresh_wine.path / "user.reg").read_text(errors="replace")
