"""The launcher's own texts in the user's language under Wine: a payload with
German and Polish texts shows the German progress text, password caption and
wrong-password notice under a German locale, the Polish ones under a Polish
locale and the built-in ones under another; a side file with the same keys
shows its language dialog's texts."""

import threading
import time

import pytest

from content_files import padded_package, transform_file
from setups import pack, payload_settings, place_in
from vexa_e2e import IDCANCEL, IDOK, LARGE_PAYLOAD, build_msi

EDIT, PROMPT, NOTICE = 1005, 1009, 1010
PROGRESS_TEXT = 1009
PASSWORD = "Sesame"

TEXTS = {
    1: {"VexaInitCaption": "Contoso Einrichtung", "VexaInitProgressText": "Contoso entpackt die Dateien, bitte warten...",
        "VexaPasswordCaption": "Kennwort eingeben", "VexaPasswordPrompt": "Diese Installation ist geschützt.",
        "VexaPasswordWrong": "Das Kennwort ist falsch. Bitte erneut eingeben."},
    2: {"VexaInitCaption": "Instalator Contoso", "VexaInitProgressText": "Wypakowywanie plików, proszę czekać...",
        "VexaPasswordCaption": "Podaj hasło", "VexaPasswordPrompt": "Ta instalacja jest chroniona hasłem.",
        "VexaPasswordWrong": "Hasło jest błędne. Spróbuj ponownie."},
}
DEFAULTS = {"VexaInitCaption": "Contoso Texts", "VexaPasswordCaption": "Enter Password",
            "VexaPasswordPrompt": "This installation is password protected. Enter the installation password into "
                                  "the field below.",
            "VexaPasswordWrong": "The password is incorrect. Please try again.",
            "VexaInitProgressText": "The Vexa Installation Wizard is extracting files to your local computer, "
                                    "please wait..."}
# label, the user's locale, the language number whose texts show (0: the built-in ones)
LOCALES = [("german", "de_DE.UTF-8", 1), ("polish", "pl_PL.UTF-8", 2), ("english", "en_US.UTF-8", 0)]


def language_keys(folder):
    keys = {"VexaInitLangDefault": "English,1033", "Language1": "Deutsch,1031", "Language2": "Polski,1045"}
    for number in (1, 2):
        keys[f"TransformFile{number}"] = transform_file(folder / f"lang{number}.mst", 3000 + number)
        keys.update({key + str(number): text for key, text in TEXTS[number].items()})
    return keys


def write_ansi_ini(path, codec, settings):
    lines = ["[VexaInstaller]"] + [f"{key}={value}" for key, value in settings.items()]
    path.write_bytes(("\r\n".join(lines) + "\r\n").encode(codec))


def read_progress_window(prefix, caption, path, found):
    """Waits for the progress window and reads its text in one go, then Cancel: extraction is quick."""
    found.append(prefix.ui.text(caption, PROGRESS_TEXT, wait=120))
    prefix.screenshot(path, caption=caption)
    prefix.ui.click(caption, IDCANCEL)


@pytest.mark.parametrize("label,locale,number", LOCALES, ids=[row[0] for row in LOCALES])
def test_payload_texts_show_in_the_users_language(wine, vexapack, tmp_path, e2e_logs, label, locale, number):
    expected = TEXTS.get(number, DEFAULTS)
    product = build_msi(name="VexaTexts" + label.capitalize())
    big = padded_package(product, tmp_path / "big.msi", 6 * LARGE_PAYLOAD)   # seconds to extract
    # One dialog font for every language: its character set (Central European)
    # has the letters of both, and the texts are each in their own code page.
    settings = payload_settings(product, ProductName="Contoso Texts", PackageFile=big, CharSet=238,
                                PackageFileName=f"TEXTS{number}.TMP", CmdLine="/qn", Password=PASSWORD,
                                **language_keys(tmp_path))
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings), folder=f"texts-{label}")
    program = wine.start(host, env={"LC_ALL": locale})
    try:
        caption = expected["VexaPasswordCaption"]
        assert wine.ui.wait(caption, timeout=90), wine.ui.windows()
        assert wine.ui.text(caption, PROMPT) == expected["VexaPasswordPrompt"]
        wine.screenshot(e2e_logs / f"password-{label}.png", caption=caption)
        wine.ui.type(caption, EDIT, "wrong")
        wine.ui.click(caption, IDOK)
        time.sleep(2)   # the dialog comes back with the notice in the prompt's place
        assert wine.ui.wait(caption, timeout=30), wine.ui.windows()
        assert wine.ui.text(caption, NOTICE) == expected["VexaPasswordWrong"]
        wine.screenshot(e2e_logs / f"password-wrong-{label}.png", caption=caption)

        found = []
        reader = threading.Thread(target=read_progress_window,
                                  args=(wine, expected["VexaInitCaption"], e2e_logs / f"progress-{label}.png", found))
        reader.start()
        wine.ui.type(caption, EDIT, PASSWORD.lower())
        wine.ui.click(caption, IDOK)
        reader.join(timeout=180)
        assert found == [expected["VexaInitProgressText"]], wine.ui.windows()
        assert program.wait(timeout=120) == 1   # cancelled
    finally:
        program.kill()


def test_side_file_language_dialog_shows_the_configured_texts(wine, setup_exe, tmp_path, e2e_logs):
    """A side file reads the same keys: its language dialog (before any
    language is chosen, so the texts for every language) shows them."""
    product = build_msi(name="VexaTextsSide")
    folder = wine.drive_c / "texts-side"
    folder.mkdir()
    (folder / "setup.exe").write_bytes(setup_exe.read_bytes())
    (folder / "product.msi").write_bytes(product.path.read_bytes())
    # The launcher reads its side file as ANSI text, in the user's code page.
    write_ansi_ini(folder / "setup.ini", "cp1250", {
        "ProductFile": "product.msi", "ProductCode": product.product_code, "ProductVersion": product.version,
        "ProductName": product.name, "CmdLine": "/qn", "VexaInitLangAlwaysPrompt": 1,
        "VexaInitLangDefault": "English,1033", "Language1": "Polski,1045", "LanguageFile1": "pl.mst",
        "VexaInitLangCaption": "Sprache / Język", "VexaInitLangOk": "Weiter", "VexaInitLangCancel": "Abbrechen",
        "VexaInitLangOk1": "Dalej (never shown: no language is chosen yet)"})
    program = wine.start(folder / "setup.exe", env={"LC_ALL": "pl_PL.UTF-8"})
    try:
        caption = "Sprache / Język"
        assert wine.ui.wait(caption, timeout=90), wine.ui.windows()
        assert wine.ui.text(caption, IDOK) == "Weiter"
        assert wine.ui.text(caption, IDCANCEL) == "Abbrechen"
        wine.screenshot(e2e_logs / "language-side-file.png", caption=caption)
        wine.ui.click(caption, IDCANCEL)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()
