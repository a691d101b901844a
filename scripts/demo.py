"""The demo: build a product MSI with wixl, pack it with vexapack, run the
resulting setup.exe under Wine (in a prefix of its own, on an Xvfb screen)
and show that the product is installed."""

import shutil
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(REPO / "tests" / "e2e"))

from setups import scratch_wine  # noqa: E402
from vexa_e2e import OUT, build_msi  # noqa: E402


def main() -> int:
    with scratch_wine("demo") as (work, prefix):
        product = build_msi(name="VexaDemoProduct", version="1.0.0",
                            product_code="{7D3C5E21-1A2B-4C5D-8E9F-0A1B2C3D4E5F}", payload_size=2_000_000)
        shutil.copyfile(product.path, work / "VexaDemoProduct.msi")
        shutil.copyfile(REPO / "demo" / "demo.ini", work / "demo.ini")
        setup = work / "setup.exe"
        print(f"demo: packing {product.path.name} with vexapack")
        subprocess.run([str(OUT / "vexapack"), "build", str(work / "demo.ini"), "-o", str(setup),
                        "--stub", str(OUT / "setup.exe")], check=True, stdin=subprocess.DEVNULL)
        subprocess.run([str(OUT / "vexapack"), "inspect", str(setup)], check=True, stdin=subprocess.DEVNULL)

        target = prefix.drive_c / "demo" / "setup.exe"
        target.parent.mkdir(parents=True)
        shutil.copyfile(setup, target)
        print(f"demo: running {prefix.to_windows(target)} under Wine")
        result = prefix.run(target, timeout=300)
        print(f"demo: setup.exe ended with exit code {result.returncode}")

        recorded = product.recorded(prefix)
        installed = product.installed_file(prefix)
        if result.returncode == 0 and recorded.get("Installed") == "1" and installed.is_file():
            print(f"demo: the product is installed: {installed.relative_to(prefix.drive_c.parent)}")
            print(f"demo: msiexec received VEXA_SETUP_EXE_PATH={recorded.get('VEXA_SETUP_EXE_PATH')}")
            return 0
        print("demo: the product was NOT installed", file=sys.stderr)
        return 1

if __name__ == "__main__":
    sys.exit(main())
