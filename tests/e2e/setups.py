"""Building launchers for end-to-end tests with the real vexapack.

    pack(vexapack, folder, settings, name="setup.exe") -> Path of the packed launcher
        settings: the keys of section "VexaInstaller" (str, int or Path values).
    place_in(prefix, exe, folder="setup") -> (host path, Windows path) inside drive_c
    placed_package(prefix, name="PRODUCT.MSI") -> Path where the launcher places a package
    nothing_placed(prefix, name="PRODUCT.MSI") -> True when it is not there (never vacuously)
    scratch_wine(label) -> context of (work folder, WinePrefix) for scripts outside pytest
    payload_settings(product, **more) -> the usual keys for a test product's payload
"""

import os
import shutil
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path

from vexa_e2e import OUT, WinePrefix, absent, ensure_template, start_xvfb


def write_ini(path: Path, settings: dict) -> Path:
    lines = ["[VexaInstaller]"]
    for key, value in settings.items():
        lines.append(f"{key}={value}")
    path.write_text("\r\n".join(lines) + "\r\n", encoding="utf-8")   # vexapack reads UTF-8
    return path


def pack(vexapack: Path, folder: Path, settings: dict, name: str = "setup.exe", check: bool = True):
    folder.mkdir(parents=True, exist_ok=True)
    ini = write_ini(folder / (Path(name).stem + ".authoring.ini"), settings)
    output = folder / name
    result = subprocess.run([str(vexapack), "build", str(ini), "-o", str(output), "--stub", str(OUT / "setup.exe")],
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    if check and result.returncode != 0:
        raise AssertionError(f"vexapack build failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return output if check else result


def payload_settings(product, **more) -> dict:
    settings = {
        "ProductName": product.name,
        "ProductCode": product.product_code,
        "ProductVersion": product.version,
        "PackageFile": product.path,
        "PackageFileName": "PRODUCT.TMP",
    }
    settings.update(more)
    return settings


def place_in(prefix, exe: Path, folder: str = "setup", name: str = None):
    """Copies a launcher into C:\\<folder>\\ of the prefix; returns (host path, Windows path)."""
    target_dir = prefix.drive_c / folder
    target_dir.mkdir(parents=True, exist_ok=True)
    target = target_dir / (name or exe.name)
    shutil.copyfile(exe, target)
    return target, prefix.to_windows(target)


def placed_package(prefix, product, file_name: str = "PRODUCT.MSI") -> Path:
    """Where the launcher places FILE_NAME of PRODUCT (a ProductMsi or its product
    code): a folder of each product's own below "Vexa Installation Wizard"."""
    code = getattr(product, "product_code", product)
    return prefix.common_files / "Vexa Installation Wizard" / code / file_name


def nothing_placed(prefix, product, file_name: str = "PRODUCT.MSI") -> bool:
    """True when the launcher left no FILE_NAME of PRODUCT where it places packages;
    the common files folder itself must exist, so that the check looks somewhere real."""
    return absent(placed_package(prefix, product, file_name), prefix.common_files)


@contextmanager
def scratch_wine(label: str):
    """A folder, an Xvfb screen and a Wine prefix of their own, for the demo and the
    benchmarks; all of them are removed at the end. VEXA_SCRATCH_DIR picks the disk."""
    work = Path(tempfile.mkdtemp(prefix=f"vexa-{label}-", dir=os.environ.get("VEXA_SCRATCH_DIR")))
    (work / "xvfb").mkdir()
    display = start_xvfb(work / "xvfb")
    prefix = None
    try:
        prefix = WinePrefix.copy_of(ensure_template(display), work / "prefix", display, work / "logs")
        yield work, prefix
    finally:
        if prefix is not None:
            prefix.remove()
        display.stop()
        shutil.rmtree(work, ignore_errors=True)
