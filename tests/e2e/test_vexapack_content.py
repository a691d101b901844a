"""What vexapack reads from the package it packs and checks in every file, over
both builds (vexapack on Linux with libmsi, vexapack.exe under Wine with
MSI.DLL), and the stored texts as a user sees them: the language dialog of a
Western, a Central European, a Cyrillic and a Japanese setup under Wine, each
in the locale whose ANSI code page the setup was written for."""

import re
import shutil
import struct
import subprocess

import pytest

from content_files import transform_file
from setups import place_in
from vexa_e2e import IDCANCEL, OUT, build_msi

WINDOW_METRICS = r"HKCU\Control Panel\Desktop\WindowMetrics"


def caption_font(face: str, charset: int) -> str:
    """A bold 8-point LOGFONTW as REG_BINARY hex: the caption font of a Windows in that language."""
    logfont = struct.pack("<lllllBBBBBBBB", -11, 0, 0, 0, 700, 0, 0, 0, charset, 0, 0, 0, 0x22)
    return (logfont + face.encode("utf-16-le").ljust(64, b"\0")).hex().upper()
LIST = 1008
PROMPT = 1009


@pytest.fixture(scope="session")
def vexapack_exe():
    path = OUT / "vexapack.exe"
    if not path.exists():
        pytest.skip(f"{path} is not built (scripts/build.sh builds it)")
    return path


def write_utf8_ini(path, settings: dict):
    lines = ["[VexaInstaller]"] + [f"{key}={value}" for key, value in settings.items()]
    path.write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")
    return path


def outputs_of(work):
    """Where each build writes: folders of their own, one file name, since the name is in the version resource."""
    for tool in ("linux", "windows"):
        (work / tool).mkdir(exist_ok=True)
    return work / "linux" / "setup.exe", work / "windows" / "setup.exe"


def build_linux(vexapack, ini, output):
    return subprocess.run([str(vexapack), "build", str(ini), "-o", str(output), "--stub", str(OUT / "setup.exe")],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=300)


class WindowsTool:
    """vexapack.exe with the stub beside it, inside the prefix."""

    def __init__(self, wine, vexapack_exe):
        self.wine = wine
        self.folder = wine.drive_c / "vexapack-content"
        self.folder.mkdir(exist_ok=True)
        shutil.copyfile(vexapack_exe, self.folder / "vexapack.exe")
        shutil.copyfile(OUT / "setup.exe", self.folder / "setup.exe")

    def build(self, ini, output):
        return self.wine.run(self.folder / "vexapack.exe", "build", self.wine.to_windows(ini), "-o",
                             self.wine.to_windows(output), timeout=120)


# label, the user's locale (its ANSI code page), CharSet, Python's codec of the
# code page, product name, language prompt, the further language's entry.
SCRIPTS = [
    ("western", "de_DE.UTF-8", 0, "cp1252", "Müller Büro Setup", "Wählen Sie die Sprache:", "Français,1036"),
    ("central-european", "pl_PL.UTF-8", 238, "cp1250", "Łódź Żółć Instalator", "Wybierz język:", "Čeština,1029"),
    ("cyrillic", "ru_RU.UTF-8", 204, "cp1251", "Установка Продукта", "Выберите язык:", "Русский,1049"),
    ("japanese", "ja_JP.UTF-8", 128, "cp932", "製品セットアップ", "言語を選択してください:", "日本語,1041"),
]


def script_settings(product, transform, charset, name, prompt, entry):
    return {"ProductName": name, "PackageFile": product.path.name, "PackageFileName": "CONTENT.TMP",
            "CmdLine": "/qn", "CharSet": charset, "VexaInitLangPrompt": prompt,
            "VexaInitLangDefault": "English,1033", "Language1": entry, "TransformFile1": transform.name,
            "VexaInitLangAlwaysPrompt": 1}


def test_both_builds_store_each_script_in_its_code_page(wine, vexapack, vexapack_exe, tmp_path):
    """One folder with a name outside every ANSI code page, so vexapack.exe must use wide file names."""
    product = build_msi(name="VexaContentScripts")
    tool = WindowsTool(wine, vexapack_exe)
    for label, _, charset, codec, name, prompt, entry in SCRIPTS:
        work = wine.drive_c / "Müller 日本" / label
        work.mkdir(parents=True)
        shutil.copyfile(product.path, work / product.path.name)
        transform = transform_file(work / "lang.mst")
        ini = write_utf8_ini(work / "setup.ini", script_settings(product, transform, charset, name, prompt, entry))

        linux_exe, windows_exe = outputs_of(work)
        linux = build_linux(vexapack, ini, linux_exe)
        assert linux.returncode == 0, linux.stderr.decode(errors="replace")
        windows = tool.build(ini, windows_exe)
        assert windows.returncode == 0, f"{label}: {windows.stderr}"
        packed = linux_exe.read_bytes()
        assert windows_exe.read_bytes() == packed, label
        for text in (name, prompt, entry):
            assert text.encode(codec) in packed, (label, text)
            assert text.encode("utf-8") not in packed, (label, text)


def test_the_language_dialog_shows_each_script(wine, vexapack, tmp_path, e2e_logs):
    """The launcher's ANSI texts read in the user's code page: what the user sees."""
    product = build_msi(name="VexaContentDialog")
    for label, locale, charset, _, name, prompt, entry in SCRIPTS:
        work = tmp_path / label
        work.mkdir()
        shutil.copyfile(product.path, work / product.path.name)
        transform = transform_file(work / "lang.mst")
        ini = write_utf8_ini(work / "setup.ini", script_settings(product, transform, charset, name, prompt, entry))
        built = build_linux(vexapack, ini, work / "setup.exe")
        assert built.returncode == 0, built.stderr.decode(errors="replace")
        host, _ = place_in(wine, work / "setup.exe", folder=f"content-{label}")
        if label == "japanese":
            # The prefix's caption font (Tahoma) has no Japanese letters; a
            # Japanese Windows captions its windows in a Japanese font.
            wine.reg_add(WINDOW_METRICS, "CaptionFont", caption_font("IPAGothic", 128), kind="REG_BINARY")
        program = wine.start(host, env={"LC_ALL": locale})
        try:
            assert wine.ui.wait(name, timeout=60), (label, wine.ui.windows())
            assert wine.ui.items(name, LIST) == ["English", entry.split(",")[0]], label
            assert wine.ui.text(name, PROMPT) == prompt, label
            wine.screenshot(e2e_logs / f"language-dialog-{label}.png", caption=name)
            wine.ui.click(name, IDCANCEL)
            assert program.wait(timeout=60) == 0, label
        finally:
            program.kill()


def test_minimal_ini_takes_the_product_keys_from_the_package(wine, vexapack, vexapack_exe, tmp_path):
    product = build_msi(name="VexaContentDefaults", version="2.3.4")
    tool = WindowsTool(wine, vexapack_exe)
    work = wine.drive_c / "content-defaults"
    work.mkdir()
    shutil.copyfile(product.path, work / "product.msi")
    ini = write_utf8_ini(work / "setup.ini", {"PackageFile": "product.msi", "CmdLine": "/qn"})
    linux_exe, windows_exe = outputs_of(work)
    assert build_linux(vexapack, ini, linux_exe).returncode == 0
    assert tool.build(ini, windows_exe).returncode == 0
    assert windows_exe.read_bytes() == linux_exe.read_bytes()

    inspected = subprocess.run([str(vexapack), "inspect", str(linux_exe)], capture_output=True, text=True,
                               stdin=subprocess.DEVNULL, timeout=60)
    assert inspected.returncode == 0, inspected.stderr
    settings = {line.split(None, 1)[0]: line.split(None, 1)[1] for line in inspected.stdout.splitlines()
                if line.startswith("  ") and len(line.split(None, 1)) == 2}
    assert settings["ProductName"] == '"VexaContentDefaults"'
    assert settings["ProductCode"] == f'"{product.product_code}"'
    assert settings["ProductVersion"] == '"2.3.4"'

    # ... and the launcher installs the product with them.
    host, _ = place_in(wine, linux_exe, folder="content-defaults-run", name="setup.exe")
    assert wine.run(host, timeout=240).returncode == 0
    assert product.is_installed(wine)
    assert product.recorded(wine)["ProductVersion"] == "2.3.4"


def test_refusals_are_the_same_over_both_builds(wine, vexapack, vexapack_exe, tmp_path):
    product = build_msi(name="VexaContentRefusals", version="1.2.0")
    tool = WindowsTool(wine, vexapack_exe)
    work = wine.drive_c / "content-refusals"
    work.mkdir()
    shutil.copyfile(product.path, work / "product.msi")
    transform_file(work / "de.mst")
    (work / "notes.txt").write_text("not a package")
    other = "{6A1B2C3D-0000-4000-8000-00000000F00D}"
    cases = [
        ({"ProductCode": other},
         f'ProductCode: "{other}" differs from the package\'s "{product.product_code}" (product.msi)'),
        ({"ProductVersion": "1.2"}, 'ProductVersion: "1.2" differs from the package\'s "1.2.0" (product.msi)'),
        ({"PackageFile": "de.mst"}, 'PackageFile: "de.mst" is not a Windows Installer database (.msi) but a '
                                    'transform (.mst)'),
        ({"PackageFile": "notes.txt"}, 'PackageFile: "notes.txt" is not a Windows Installer database (.msi)'),
        ({"Language1": "Deutsch,1031", "TransformFile1": "product.msi"},
         'TransformFile1: "product.msi" is not a transform (.mst) but a Windows Installer database (.msi)'),
        ({"RuntimeNTFile": "notes.txt"}, 'RuntimeNTFile: "notes.txt" is not a Windows program'),
        ({"ProductName": "Ünïcode", "CharSet": 204}, 'ProductName: "Ü" (U+00DC) cannot be shown in code page 1251'),
    ]
    for number, (more, message) in enumerate(cases):
        ini = write_utf8_ini(work / f"case{number}.ini", dict({"PackageFile": "product.msi"}, **more))
        linux = build_linux(vexapack, ini, work / "linux.exe")
        # Messages about the INI file lead with its name and the key's line.
        assert linux.returncode == 1 and re.fullmatch(re.escape(str(ini)) + r"(:\d+)?: " + re.escape(message) + "\n",
                                                      linux.stderr.decode()), linux.stderr
        windows = tool.build(ini, work / "windows.exe")
        assert windows.returncode == 1, message
        assert message in windows.stderr, windows.stderr
        assert not (work / "linux.exe").exists() and not (work / "windows.exe").exists()
