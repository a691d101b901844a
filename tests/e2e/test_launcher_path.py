"""A launcher whose full path fills its 256-byte buffer with the NUL (255
characters) starts and installs; msiexec gets that whole path."""

from setups import pack, payload_settings, place_in
from vexa_e2e import build_msi


def test_launcher_path_of_255_characters_installs(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLongPath")
    exe = pack(vexapack, tmp_path, payload_settings(product))
    folder = "p" * (255 - len("C:\\") - len("\\setup.exe"))
    host, windows_path = place_in(wine, exe, folder=folder)
    assert len(windows_path) == 255

    program = wine.start(host, "/qn")
    try:
        # A launcher that refused its own path would wait in the corrupt box.
        assert program.wait(timeout=120) == 0, wine.ui.windows()
    finally:
        program.kill()
    assert product.is_installed(wine)
    assert product.recorded(wine)["VEXA_SETUP_EXE_PATH"] == windows_path
