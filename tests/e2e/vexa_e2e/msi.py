"""Test products: MSIs built with wixl from msi/product.wxs, cached by parameters.

Each product installs payload.bin into VexaTest\\NAME in the program files folder
of a 32-bit program (C:\\Program Files (x86) in a 64-bit prefix, C:\\Program Files
in a 32-bit one) and records the properties msiexec gave it under HKCU\\Software\\VexaTest\\NAME.
"""

import hashlib
import os
import random
import shutil
import subprocess
import uuid
from dataclasses import dataclass
from pathlib import Path

from .paths import CACHE, REPO

SOURCE = REPO / "tests" / "e2e" / "msi" / "product.wxs"
# The names the test product records (see product.wxs).
RECORDED = ("Installed", "VEXA_SETUP_EXE_PATH", "TRANSFORMS", "VEXADELAYEDREBOOT", "OriginalDatabase",
            "SourceDir", "CURRENTDIRECTORY", "VexaSourceDir", "ProductVersion", "UILevel",
            "VEXA_TEST_A", "VEXA_TEST_B", "VEXA_TEST_PASSWORD")
LARGE_PAYLOAD = 40 * 1024 * 1024
_NAMESPACE = uuid.UUID("6f1c3a52-8e0b-4b7e-9d2a-5c3e1f0a7b64")


@dataclass(frozen=True)
class ProductMsi:
    path: Path
    name: str
    product_code: str
    upgrade_code: str
    version: str
    payload_size: int
    seed: int = 0

    @property
    def registry_key(self) -> str:
        return f"HKCU\\Software\\VexaTest\\{self.name}"

    def recorded(self, prefix) -> dict:
        """What the installed product recorded: property name -> value ({} if not installed)."""
        values = prefix.reg_values(self.registry_key) or {}
        return {name: value[2:] for name, value in values.items()
                if isinstance(value, str) and value.startswith("v:")}

    def is_installed(self, prefix) -> bool:
        return self.recorded(prefix).get("Installed") == "1"

    def installed_file(self, prefix) -> Path:
        return prefix.program_files / "VexaTest" / self.name / "payload.bin"

    def payload(self) -> bytes:
        """The bytes of the installed payload.bin."""
        return _payload(self.payload_size, self.seed)

    def install(self, prefix, *properties, quiet="/qn"):
        """msiexec /i this package (from the host path); returns msiexec's result."""
        return prefix.msiexec("/i", prefix.to_windows(self.path), quiet, *properties)

    def uninstall(self, prefix):
        return prefix.msiexec("/x", self.product_code, "/qn")


def _code(*parts) -> str:
    return "{" + str(uuid.uuid5(_NAMESPACE, "/".join(parts))).upper() + "}"


def _payload(size: int, seed: int) -> bytes:
    return random.Random(seed).randbytes(size)


def build_msi(name="VexaTestProduct", version="1.0.0", product_code=None, upgrade_code=None,
              payload_size=64, seed=0) -> ProductMsi:
    """Builds (or takes from the cache) a test product MSI.

    product_code and upgrade_code default to stable GUIDs derived from the
    name (and version, for the product code); pass payload_size=LARGE_PAYLOAD
    for a package that takes seconds to extract. `seed` varies the payload
    bytes when two packages must differ in content only.
    """
    product_code = product_code or _code("product", name, version)
    upgrade_code = upgrade_code or _code("upgrade", name)
    digest = hashlib.sha256(SOURCE.read_bytes())
    digest.update(repr((name, version, product_code, upgrade_code, payload_size, seed)).encode())
    folder = CACHE / "msi" / digest.hexdigest()[:20]
    target = folder / f"{name}.msi"
    product = ProductMsi(target, name, product_code, upgrade_code, version, payload_size, seed)
    if target.exists():
        return product

    building = CACHE / "msi" / f"building-{os.getpid()}-{digest.hexdigest()[:8]}"
    shutil.rmtree(building, ignore_errors=True)
    building.mkdir(parents=True)
    (building / "payload.bin").write_bytes(_payload(payload_size, seed))
    defines = {"ProductName": name, "ProductCode": product_code, "UpgradeCode": upgrade_code,
               "Version": version, "PayloadFile": "payload.bin"}
    command = ["wixl", "-o", f"{name}.msi", str(SOURCE)]
    for key, value in defines.items():
        command[1:1] = ["-D", f"{key}={value}"]
    result = subprocess.run(command, cwd=building, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=600)
    if result.returncode != 0:
        raise RuntimeError(f"wixl failed for {name}: {result.stderr}")
    (building / "payload.bin").unlink()
    try:
        building.rename(folder)
    except OSError:  # another worker built the same package first
        shutil.rmtree(building, ignore_errors=True)
    return product
