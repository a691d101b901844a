"""Runtime installation from the payload under Wine: the Windows NT and 9x
streams, the restart question, a current Windows Installer, and .NET mode."""

from setups import pack, payload_settings, place_in
from runtime_setups import (ABOVE_INSTALLED, AT_INSTALLED, REBOOT_TEXT, RUN_ONCE, platform, runtime_copy,  # noqa: F401
                            runtime_env, runtime_runs)
from vexa_e2e import IDNO, IDYES, NINE_X_VERSION, PINNED_FAMILY, build_msi

NT_PADDING, NINE_X_PADDING = 1000, 2000
PADDING = {"nt": NT_PADDING, "9x": NINE_X_PADDING}
RUNTIME_NAME = {"nt": "instmsiw.exe", "9x": "instmsia.exe"}
CRC_ERROR = "Corrupt installation detected, check source media or re-download."


def runtime_payload(product, folder, **more):
    base = runtime_copy(folder, "base.exe").stat().st_size
    # msiexec's UI stays hidden by the configuration: a /qn typed on the
    # command line would make the run unattended, with no box to answer.
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                RuntimeNTFile=runtime_copy(folder, "instmsiw.exe", NT_PADDING),
                                Runtime9XFile=runtime_copy(folder, "instmsia.exe", NINE_X_PADDING))
    settings.update(more)
    return settings, base


def answer(prefix, caption, button, timeout=60):
    assert prefix.ui.wait(caption, timeout=timeout), f"no box {caption!r}: {prefix.ui.windows()}"
    text = prefix.ui.message_text(caption)
    prefix.ui.click(caption, button)
    return text


def decline_the_restart(wine, host, product):
    """A runtime that asks for a restart (3010), the Reboot box answered No: the run ends with 0."""
    program = wine.start(host, env=runtime_env(wine, "3010"))
    try:
        assert answer(wine, product.name, IDNO) == REBOOT_TEXT
        assert program.wait(timeout=120) == 0
    finally:
        program.kill()


def test_platform_runtime_runs_from_the_temporary_folder_and_no_ends_the_run(wine, vexapack, tmp_path, platform):
    product = build_msi(name="VexaRuntimeNt")
    settings, base = runtime_payload(product, tmp_path)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    decline_the_restart(wine, host, product)

    [run] = runtime_runs(wine)
    assert run.args == "/q /r:n"
    assert run.size == base + PADDING[platform.name]   # the platform's own stream, not the other one
    name = run.path.rsplit("\\", 1)[1]
    assert name.upper().startswith("KVB") and name.lower().endswith(".exe")
    assert not wine.to_host(run.path).exists()
    assert not product.is_installed(wine)
    assert wine.reg_query(RUN_ONCE, "VexaStubReboot") is None


def test_restart_registers_the_resume_command_that_installs_the_product(wine, vexapack, tmp_path):
    product = build_msi(name="VexaRuntimeResume")
    settings, _ = runtime_payload(product, tmp_path)
    host, windows_path = place_in(wine, pack(vexapack, tmp_path, settings))

    program = wine.start(host, env=runtime_env(wine, "3010"))
    try:
        answer(wine, product.name, IDYES)
        assert program.wait(timeout=120) == 0
    finally:
        program.kill()

    assert not product.is_installed(wine)
    command = wine.reg_query(RUN_ONCE, "VexaStubReboot")
    assert command.lower().startswith('"c:\\windows\\system32\\msiexec.exe" /qn /i "')
    assert command.endswith(f'VEXA_SETUP_EXE_PATH="{windows_path}"')
    # Wine runs no RunOnce values at its start: run the command as the next logon would.
    (wine.drive_c / "resume.bat").write_text(f"@{command}\r\n", encoding="latin-1")
    assert wine.run("cmd", "/c", "C:\\resume.bat", timeout=240).returncode == 0
    assert product.is_installed(wine)
    assert product.recorded(wine)["VEXA_SETUP_EXE_PATH"] == windows_path


def test_runtime_that_needs_a_service_pack_leaves_no_folder_behind(wine, vexapack, tmp_path):
    product = build_msi(name="VexaRuntimeMinVer")
    settings, _ = runtime_payload(product, tmp_path)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    program = wine.start(host, env=runtime_env(wine, "0x800401FA"))
    try:
        answer(wine, product.name, 1)
        assert program.wait(timeout=120) == 0
    finally:
        program.kill()
    [run] = runtime_runs(wine)
    assert wine.to_host(run.path).parent.parent.is_dir()
    assert not wine.to_host(run.path).parent.exists()
    assert not product.is_installed(wine)


def test_current_windows_installer_runs_no_runtime(wine, vexapack, tmp_path):
    product = build_msi(name="VexaRuntimeCurrent")
    # The same payload required above the installed version runs the pass's
    # own family's stream, so it is the version that keeps the stream below
    # from running, not a stream the launcher passed over.
    above, base = runtime_payload(product, tmp_path / "above")
    host, _ = place_in(wine, pack(vexapack, tmp_path / "above", above), folder="above")
    decline_the_restart(wine, host, product)
    assert [run.size for run in runtime_runs(wine)] == [base + PADDING[PINNED_FAMILY]]

    settings, _ = runtime_payload(product, tmp_path, RuntimeVersion=AT_INSTALLED)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    assert wine.run(host, "/qn", env=runtime_env(wine, "3010"), timeout=240).returncode == 0
    assert runtime_runs(wine) == []
    assert product.is_installed(wine)


def test_nine_x_runtime_that_schedules_a_rename_in_the_windows_folder_asks_for_the_restart(fresh_wine, vexapack, tmp_path):
    wine = fresh_wine
    product = build_msi(name="VexaRuntime9x")
    settings, base = runtime_payload(product, tmp_path)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    wine.set_windows_version(NINE_X_VERSION)

    program = wine.start(host, env=runtime_env(wine, "0", VEXA_TEST_RUNTIME_WININIT="1"))
    try:
        assert answer(wine, product.name, IDNO) == REBOOT_TEXT
        assert program.wait(timeout=120) == 0
    finally:
        program.kill()
    [run] = runtime_runs(wine)
    assert run.size == base + NINE_X_PADDING
    assert run.args == "/q /r:n"
    assert not wine.to_host(run.path).exists()


def test_nine_x_runtime_then_the_package_installs(fresh_wine, vexapack, tmp_path):
    wine = fresh_wine
    product = build_msi(name="VexaRuntime9xInstall")
    settings, base = runtime_payload(product, tmp_path)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    wine.set_windows_version(NINE_X_VERSION)

    assert wine.run(host, "/qn", env=runtime_env(wine, "0"), timeout=240).returncode == 0
    [run] = runtime_runs(wine)
    assert run.size == base + NINE_X_PADDING
    assert product.is_installed(wine)             # the NT stream was passed over to the package


def test_damaged_runtime_stream_shows_the_crc_error_and_leaves_no_file(wine, vexapack, tmp_path, platform):
    product = build_msi(name="VexaRuntimeCrc")
    settings, _ = runtime_payload(product, tmp_path)
    exe = pack(vexapack, tmp_path, settings)
    image = bytearray(exe.read_bytes())
    runtime = (tmp_path / RUNTIME_NAME[platform.name]).read_bytes()
    # Runtime streams are stored as they are, the 9x one first; both copies
    # begin alike and differ in their padding only.
    find = image.find if platform.name == "9x" else image.rfind
    start = find(runtime[:4096])
    assert start > 0 and image[start:start + len(runtime)] == runtime
    image[start + 100] ^= 0x01
    exe.write_bytes(image)
    host, _ = place_in(wine, exe)
    before = sorted((wine.drive_c / "users").rglob("KVB*.exe"))

    program = wine.start(host, env=runtime_env(wine, "0"))
    try:
        assert answer(wine, "Install", 1) == CRC_ERROR
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()
    assert runtime_runs(wine) == []
    assert sorted((wine.drive_c / "users").rglob("KVB*.exe")) == before


def dotnet_settings(product, folder, **more):
    settings = payload_settings(product, RuntimeVersion="2.0.50727.42", CmdLine="/qn",
                                RuntimeDotNetFile=runtime_copy(folder, "dotnetfx.exe", NT_PADDING),
                                RuntimeDotNetUpdateFile=runtime_copy(folder, "update.exe", NINE_X_PADDING))
    settings.update(more)
    return settings


def test_dotnet_framework_and_update_run_with_their_switches(wine, vexapack, tmp_path):
    product = build_msi(name="VexaDotNet")
    host, _ = place_in(wine, pack(vexapack, tmp_path, dotnet_settings(product, tmp_path)))

    assert wine.run(host, "/qn", env=runtime_env(wine, "0"), timeout=240).returncode == 0
    runs = runtime_runs(wine)
    assert [run.args for run in runs] == ['/q:a /c:"Install /q"', "/q:a"]
    assert runs[0].size - runs[1].size == NT_PADDING - NINE_X_PADDING
    assert product.is_installed(wine)


def test_dotnet_unsupported_reruns_quietly_and_ends(wine, vexapack, tmp_path):
    product = build_msi(name="VexaDotNet1633")
    host, _ = place_in(wine, pack(vexapack, tmp_path, dotnet_settings(product, tmp_path)))

    assert wine.run(host, env=runtime_env(wine, "1633,0"), timeout=240).returncode == 0
    runs = runtime_runs(wine)
    assert [run.args for run in runs] == ['/q:a /c:"Install /q"', "/q:a"]
    assert runs[0].path == runs[1].path
    assert not wine.to_host(runs[0].path).parent.exists()
    assert not product.is_installed(wine)


def test_dotnet_delayed_reboot_tells_msiexec(wine, vexapack, tmp_path):
    product = build_msi(name="VexaDotNetDelay")
    host, _ = place_in(wine, pack(vexapack, tmp_path, dotnet_settings(product, tmp_path, DelayReboot=1)))

    assert wine.run(host, "/qn", env=runtime_env(wine, "3010"), timeout=240).returncode == 0
    assert len(runtime_runs(wine)) == 2
    assert product.is_installed(wine)
    assert product.recorded(wine)["VEXADELAYEDREBOOT"] == "1"


def test_side_configuration_runtime_runs_in_the_launcher_folder_and_stays(wine, setup_exe, tmp_path, platform):
    from setups import write_ini
    product = build_msi(name="VexaRuntimeSide" + platform.family)
    folder = wine.drive_c / f"sideruntime{platform.name}"
    folder.mkdir()
    (folder / "setup.exe").write_bytes(setup_exe.read_bytes())
    (folder / "product.msi").write_bytes(product.path.read_bytes())
    name = RUNTIME_NAME[platform.name]
    runtime = runtime_copy(folder, name)
    write_ini(folder / "setup.ini", {"ProductFile": "product.msi", "ProductCode": product.product_code,
                                     "ProductVersion": product.version, "ProductName": product.name,
                                     "RuntimeVersion": ABOVE_INSTALLED, platform.key(): name,
                                     "InstMsi CmdLine": "/q", "CmdLine": "/qn"})

    assert wine.run(folder / "setup.exe", env=runtime_env(wine, "3010"), timeout=240).returncode == 0
    [run] = runtime_runs(wine)
    assert run.args == "/q"                          # custom switches: the 3010 asks nothing
    assert run.folder.rstrip("\\").lower() == f"c:\\sideruntime{platform.name}"
    assert runtime.exists()
    assert product.is_installed(wine)


NDP_V4_FULL = r"HKLM\Software\Microsoft\NET Framework Setup\NDP\v4\Full"


def test_dotnet_four_eight_is_found_by_its_release(wine, vexapack, tmp_path):
    """4.5 and later write no key of their version's name: Release decides."""
    product = build_msi(name="VexaDotNet48")
    settings = dotnet_settings(product, tmp_path, RuntimeVersion="4.8")
    del settings["RuntimeDotNetUpdateFile"]
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    try:
        wine.reg_add(NDP_V4_FULL, "Release", 528040, kind="REG_DWORD", view=32)
        assert wine.run(host, "/qn", env=runtime_env(wine, "0"), timeout=240).returncode == 0
        assert runtime_runs(wine) == []
        assert product.is_installed(wine)
        product.uninstall(wine)

        wine.reg_add(NDP_V4_FULL, "Release", 461808, kind="REG_DWORD", view=32)   # 4.7.2
        assert wine.run(host, "/qn", env=runtime_env(wine, "0"), timeout=240).returncode == 0
        assert len(runtime_runs(wine)) == 1
    finally:
        wine.reg_delete(NDP_V4_FULL, "Release", view=32)
