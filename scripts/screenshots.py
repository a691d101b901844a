#!/usr/bin/env python3
"""Takes the README's screenshots from the real setup.exe under Wine: the
progress window, the language dialog, the password dialog and the box of a
damaged launcher, each at 100 % (96 pixels per inch) and at 150 % (144).

Each DPI gets a Wine prefix of its own (its LogPixels set before the desktop
starts); like every test prefix it has Wine's own fonts (Marlett draws the
caption buttons). The pictures go to build/screenshots/; with --docs they
are copied to docs/images/ as well.

    /usr/bin/python3 scripts/screenshots.py [--docs]
"""

import argparse
import os
import shutil
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from content_files import transform_file  # noqa: E402
from setups import pack, place_in, scratch_wine  # noqa: E402
from vexa_e2e import IDCANCEL, IDOK, LARGE_PAYLOAD, OUT, build_msi  # noqa: E402

SHOTS = REPO / "build" / "screenshots"
DOCS = REPO / "docs" / "images"
DPI_SETTINGS = (
    ("HKCU\\Control Panel\\Desktop", "LogPixels"),
    ("HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts", "LogPixels"),
)
CAPTION = "Contoso Writer 2.0"
PRODUCT_CODE = "{6A1B2C3D-0000-4000-8000-0000000000C0}"


def set_dpi(prefix, dpi):
    """Sets the DPI and restarts the prefix, which also makes it load the fonts."""
    for key, name in DPI_SETTINGS:
        prefix.reg_add(key, name, dpi, kind="REG_DWORD")
    # The desktop and every program read it when they start: restart them.
    prefix.stop()
    prefix.start_server()


def base_settings(work, **more):
    settings = {"ProductName": CAPTION, "ProductCode": PRODUCT_CODE, "ProductVersion": "2.0.0",
                "PackageFile": work / "writer.msi", "PackageFileName": "WRITER.TMP"}
    settings.update(more)
    return settings


def shoot(prefix, caption, path, settle=0.5):
    """Waits for the window, lets it paint, saves it cropped to its frame."""
    assert prefix.ui.wait(caption, timeout=90), f"no window {caption!r}: {prefix.ui.windows()}"
    time.sleep(settle)
    prefix.screenshot(path, caption=caption)
    print(f"screenshots.py: {path.relative_to(REPO)}")


def progress_window(prefix, work, path):
    big = work / "big.msi"
    if not big.exists():   # seconds to extract: the package grown with random bytes, as vexapack takes only a package
        shutil.copyfile(work / "writer.msi", big)
        with open(big, "ab") as out:
            for _ in range(24):
                out.write(os.urandom(LARGE_PAYLOAD))
    exe = pack(OUT / "vexapack", work, base_settings(work, PackageFile=big), name="progress.exe")
    host, _ = place_in(prefix, exe)
    program = prefix.start(host)
    try:
        shoot(prefix, CAPTION, path, settle=0.3)
        prefix.ui.click(CAPTION, IDCANCEL)
        program.wait(timeout=120)
    finally:
        program.kill()


def language_dialog(prefix, work, path):
    transform_file(work / "de.mst")
    exe = pack(OUT / "vexapack", work, base_settings(
        work, VexaInitLangDefault="English,1033", Language1="Deutsch,1031", TransformFile1=work / "de.mst",
        Language2="Fran\u00e7ais,1036", TransformFile2=work / "de.mst", VexaInitLangAlwaysPrompt=1),
        name="language.exe")
    host, _ = place_in(prefix, exe)
    program = prefix.start(host)
    try:
        shoot(prefix, CAPTION, path)
        prefix.ui.click(CAPTION, IDCANCEL)
        program.wait(timeout=60)
    finally:
        program.kill()


def password_dialog(prefix, work, path):
    exe = pack(OUT / "vexapack", work, base_settings(work, Password="writer"), name="password.exe")
    host, _ = place_in(prefix, exe)
    program = prefix.start(host)
    try:
        prefix.ui.wait("Enter Password", timeout=90)
        prefix.ui.type("Enter Password", 1005, "writ")
        shoot(prefix, "Enter Password", path)
        prefix.ui.click("Enter Password", IDCANCEL)
        program.wait(timeout=60)
    finally:
        program.kill()


def message_box(prefix, work, path):
    exe = pack(OUT / "vexapack", work, base_settings(work), name="damaged.exe")
    exe.write_bytes(exe.read_bytes() + b"\0")   # one byte longer than packed
    host, _ = place_in(prefix, exe)
    program = prefix.start(host)
    try:
        shoot(prefix, "Install", path)
        prefix.ui.click("Install", IDOK)
        program.wait(timeout=60)
    finally:
        program.kill()


SCENES = (("progress-window", progress_window), ("language-dialog", language_dialog),
          ("password-dialog", password_dialog), ("message-box", message_box))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--docs", action="store_true", help="copy the pictures to docs/images/ too")
    parser.add_argument("--dpi", type=int, action="append", help="only this DPI (96, 144, ...)")
    arguments = parser.parse_args()
    SHOTS.mkdir(parents=True, exist_ok=True)
    product = build_msi(name="ContosoWriter", version="2.0.0", product_code=PRODUCT_CODE)
    for dpi in arguments.dpi or (96, 144):
        with scratch_wine(f"screenshots-{dpi}") as (work, prefix):
            shutil.copyfile(product.path, work / "writer.msi")
            set_dpi(prefix, dpi)
            for name, scene in SCENES:
                path = SHOTS / f"{name}-{dpi * 100 // 96}.png"
                scene(prefix, work, path)
                if arguments.docs:
                    shutil.copyfile(path, DOCS / path.name)


if __name__ == "__main__":
    main()
