"""The hand-off's failures and long inputs end to end under Wine: a runtime
that is not a program, TransformMSI with a language transform, a long
command-line tail, and msiexec's exit code passed on with InstallerExitCode.

Wine's msiexec ignores a transform it cannot read, so the transform test
checks the placed files and the TRANSFORMS property that the package recorded.
"""

import struct

from content_files import transform_file
from setups import pack, payload_settings, place_in, placed_package
from runtime_setups import ABOVE_INSTALLED, RUN_ONCE, platform, runtime_copy, runtime_env, runtime_runs  # noqa: F401
from vexa_e2e import IDOK, IDYES, build_msi

GERMAN = {"LC_ALL": "de_DE.UTF-8"}    # user LANGID 1031


def unstartable_program(path, size):
    """MZ and a PE signature, as vexapack wants of a runtime, over a header no loader accepts (machine 0)."""
    header = bytearray(0x40)
    header[0:2] = b"MZ"
    struct.pack_into("<I", header, 0x3C, 0x40)
    path.write_bytes(bytes(header) + b"PE\0\0" + bytes(size))
    return path


def test_runtime_that_is_not_a_program_is_named_in_a_box_and_ends_with_1(wine, vexapack, tmp_path, platform):
    product = build_msi(name="VexaHandoffBadRuntime" + platform.family)
    settings = payload_settings(product, CmdLine="/qn", RuntimeVersion=ABOVE_INSTALLED,
                                **{platform.key("File"): unstartable_program(tmp_path / "instmsiw.exe", 5000)})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    program = wine.start(host, env=runtime_env(wine))
    try:
        # One box of ours, and no error box of the shell's own before it.
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        text = wine.ui.message_text(product.name)
        wine.ui.click(product.name, IDOK)
        assert program.wait(timeout=120) == 1
    finally:
        program.kill()
    assert "could not be started" in text
    assert "KVB" in text.upper() and ".EXE" in text.upper(), text   # names the extracted runtime
    assert text.rstrip().splitlines()[-1].strip(), text              # and gives the system's reason
    assert runtime_runs(wine) == []
    assert not product.is_installed(wine)


def test_transform_package_with_a_language_passes_both_transforms(wine, vexapack, tmp_path):
    product = build_msi(name="VexaHandoffTransforms")
    target, target_windows = place_in(wine, product.path, folder="handoff-transforms", name="main.msi")
    product_transform = transform_file(tmp_path / "product.mst", 4000)
    german = transform_file(tmp_path / "german.mst", 5000)
    settings = payload_settings(product, PackageFile=product_transform, PackageFileName="HOTRANS.TMP",
                                TransformMSI=target_windows, CmdLine="/qn", VexaInitLangDefault="English,1033",
                                Language1="German,1031", TransformFile1=german)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    assert wine.run(host, env=GERMAN, timeout=240).returncode == 0

    placed_product = placed_package(wine, product, "HOTRANS.MST")
    placed_language = placed_package(wine, product, "HOTRANS_LANGUAGE.MST")
    assert placed_product.read_bytes() == product_transform.read_bytes()
    assert placed_language.read_bytes() == german.read_bytes()
    assert product.is_installed(wine)
    assert product.recorded(wine)["TRANSFORMS"] == (wine.to_windows(placed_product) + ";" +
                                                    wine.to_windows(placed_language))


def test_a_tail_of_2000_characters_reaches_msiexec_whole(wine, vexapack, tmp_path):
    product = build_msi(name="VexaHandoffLongTail")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName="HOTAIL.TMP")))
    value = "".join(chr(ord("a") + i % 26) for i in range(2000))

    assert wine.run(host, "/qn", f"VEXA_TEST_A={value}", timeout=240).returncode == 0
    assert product.is_installed(wine)
    assert product.recorded(wine)["VEXA_TEST_A"] == value


def test_installer_exit_code_passes_on_msiexecs_failure_only_when_set(wine, vexapack, tmp_path):
    # Wine hands a Linux parent the exit code modulo 256: 1603 arrives as 67.
    for setting, expected in (("1", 1603 % 256), (None, 0)):
        product = build_msi(name=f"VexaHandoffExit{setting or 'Default'}")
        settings = payload_settings(product, PackageFileName="HOEXIT.TMP", CmdLine="/qn VEXA_TEST_FAIL=1")
        if setting:
            settings["InstallerExitCode"] = setting
        folder = tmp_path / (setting or "default")
        host, _ = place_in(wine, pack(vexapack, folder, settings), folder=f"handoff-exit-{setting or 'default'}")
        assert wine.run(host, timeout=240).returncode == expected, setting
        assert not product.is_installed(wine)


def test_a_location_gets_its_language_transform_below_common_files(wine, vexapack, tmp_path):
    product = build_msi(name="VexaHandoffLocation")
    _, location = place_in(wine, product.path, folder="handoff-location", name="located.msi")
    german = transform_file(tmp_path / "german.mst", 4000)
    settings = payload_settings(product, PackageFile="", PackageFileName="", PackageLocation=location,
                                CmdLine="/qn", VexaInitLangDefault="English,1033", Language1="German,1031",
                                TransformFile1=german)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    assert wine.run(host, env=GERMAN, timeout=240).returncode == 0

    placed = placed_package(wine, product, "located.MST")
    assert placed.read_bytes() == german.read_bytes()
    assert not (wine.drive_c / "handoff-location" / "located.MST").exists()
    assert product.is_installed(wine)
    assert product.recorded(wine)["TRANSFORMS"] == wine.to_windows(placed)


def test_a_resume_value_of_a_restart_that_never_came_is_removed(wine, vexapack, tmp_path):
    product = build_msi(name="VexaHandoffStaleResume")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product, PackageFileName="HOSTALE.TMP")))
    wine.reg_add(RUN_ONCE, "VexaStubReboot", '"C:\\windows\\system32\\msiexec.exe" /i "C:\\gone.msi"')

    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert wine.reg_query(RUN_ONCE, "VexaStubReboot") is None
    assert product.is_installed(wine)


def test_a_long_resume_command_is_registered_with_short_paths_that_still_install(wine, vexapack, tmp_path, platform):
    product = build_msi(name="VexaHandoffShortResume" + platform.family)
    # The placed path (with the product folder) stays below MAX_PATH, the command does not.
    name = "R" * 140
    settings = payload_settings(product, PackageFileName=f"{name}.TMP", RuntimeVersion=ABOVE_INSTALLED, CmdLine="/qn",
                                **{platform.key("File"): runtime_copy(tmp_path, "instmsiw.exe")})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    # The other platform's run on this prefix leaves its package and its value.
    placed_package(wine, product, f"{name}.MSI").unlink(missing_ok=True)
    wine.reg_delete(RUN_ONCE, "VexaStubReboot")

    program = wine.start(host, env=runtime_env(wine, "3010"))
    try:
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        wine.ui.click(product.name, IDYES)
        assert program.wait(timeout=120) == 0
    finally:
        program.kill()

    command = wine.reg_query(RUN_ONCE, "VexaStubReboot")
    assert command is not None and len(command) < 260, command
    assert name not in command
    assert placed_package(wine, product, f"{name}.MSI").exists()
    # Wine runs no RunOnce values at its start: run the command as the next logon would.
    (wine.drive_c / "resume.bat").write_text(f"@{command}\r\n", encoding="latin-1")
    assert wine.run("cmd", "/c", "C:\\resume.bat", timeout=240).returncode == 0
    assert product.is_installed(wine)
