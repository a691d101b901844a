"""Language choice end to end under Wine: the user's LANGID picks the
transform silently, another LANGID shows the dialog, Cancel ends the run, a
long list, and the side configuration's LanguageFile keys.

Wine's msiexec ignores a transform it cannot read, so these tests check the
extracted file and the TRANSFORMS property that the test package recorded.
"""


from content_files import transform_file
from setups import nothing_placed, pack, payload_settings, place_in, placed_package, write_ini
from vexa_e2e import IDCANCEL, IDOK, build_msi

LIST = 1008
PROMPT = 1009
GERMAN = {"LC_ALL": "de_DE.UTF-8"}    # user LANGID 1031
BRITISH = {"LC_ALL": "en_GB.UTF-8"}   # user LANGID 2057


def transforms(folder, count):
    """count files of the transform class and random bytes standing in for transforms; Wine never reads them."""
    return [transform_file(folder / f"lang{number}.mst", 3000 + 977 * number) for number in range(1, count + 1)]


def settings_for(product, tag, **more):
    """Payload keys; tag names the placed files, so tests sharing a prefix never see each other's."""
    return payload_settings(product, CmdLine="/qn", PackageFileName=f"{tag}.TMP",
                            VexaInitLangDefault="English,1033", **more)


def english_german(product, folder, tag, **more):
    (german,) = transforms(folder, 1)
    return settings_for(product, tag, Language1="German,1031", TransformFile1=german, **more), german


def assert_transform_applied(prefix, product, tag, transform):
    placed = placed_package(prefix, product, f"{tag}.MST")
    assert placed.read_bytes() == transform.read_bytes()
    assert product.recorded(prefix)["TRANSFORMS"] == prefix.to_windows(placed)


def test_user_language_in_the_list_takes_its_transform_without_asking(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLangGerman")
    settings, german = english_german(product, tmp_path, "LANGDE")
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    program = wine.start(host, env=GERMAN)
    try:
        assert program.wait(timeout=240) == 0
    finally:
        program.kill()
    assert product.is_installed(wine)
    assert_transform_applied(wine, product, "LANGDE", german)


def test_other_language_asks_with_the_first_entry_selected(wine, vexapack, tmp_path, e2e_logs):
    product = build_msi(name="VexaLangAsk")
    settings, german = english_german(product, tmp_path, "LANGASK",
                                      VexaInitLangPrompt="Pick the language of the product.")
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    program = wine.start(host, env=BRITISH)
    try:
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        assert wine.ui.items(product.name, LIST) == ["English", "German"]
        assert wine.ui.selected(product.name, LIST) == 0
        assert wine.ui.text(product.name, PROMPT) == "Pick the language of the product."
        wine.screenshot(e2e_logs / "language-dialog.png", caption=product.name)   # painted by now
        wine.ui.dblclick(product.name, LIST, 1)
        assert program.wait(timeout=240) == 0
    finally:
        program.kill()
    assert product.is_installed(wine)
    assert_transform_applied(wine, product, "LANGASK", german)


def test_cancel_ends_with_zero_before_anything_is_extracted(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLangCancel")
    settings, _ = english_german(product, tmp_path, "LANGCNCL")
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    program = wine.start(host, env=BRITISH)
    try:
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        wine.ui.click(product.name, IDCANCEL)
        assert program.wait(timeout=60) == 0
    finally:
        program.kill()
    assert nothing_placed(wine, product, "LANGCNCL.MSI")
    assert nothing_placed(wine, product, "LANGCNCL.MST")
    assert not product.is_installed(wine)


def test_twelve_languages_fourth_entry_extracts_the_third_transform(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLangTwelve")
    names = ["German", "French", "Italian", "Spanish", "Dutch", "Swedish", "Danish", "Finnish",
             "Norwegian", "Polish", "Czech"]
    ids = [1031, 1036, 1040, 3082, 1043, 1053, 1030, 1035, 1044, 1045, 1029]
    files = transforms(tmp_path, len(names))
    settings = settings_for(product, "LANG12")
    for number, (name, langid, path) in enumerate(zip(names, ids, files), start=1):
        settings[f"Language{number}"] = f"{name},{langid}"
        settings[f"TransformFile{number}"] = path
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    program = wine.start(host, env=BRITISH)
    try:
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        assert wine.ui.items(product.name, LIST) == ["English"] + names
        wine.ui.select(product.name, LIST, 3)
        wine.ui.click(product.name, IDOK)
        assert program.wait(timeout=240) == 0
    finally:
        program.kill()
    assert_transform_applied(wine, product, "LANG12", files[2])


def test_side_configuration_third_entry_selects_language_file_2(wine, setup_exe, tmp_path):
    product = build_msi(name="VexaLangSide")
    folder = wine.drive_c / "sidelang"
    folder.mkdir()
    (folder / "setup.exe").write_bytes(setup_exe.read_bytes())
    (folder / "product.msi").write_bytes(product.path.read_bytes())
    write_ini(folder / "setup.ini", {
        "ProductName": product.name, "ProductFile": "product.msi", "ProductCode": product.product_code,
        "ProductVersion": product.version, "CmdLine": "/qn", "Language1": "German,1031",
        "Language2": "French,1036", "LanguageFile1": "C:\\sidelang\\de.mst",
        "LanguageFile2": "C:\\sidelang\\fr.mst"})
    program = wine.start(folder / "setup.exe", env=BRITISH)
    try:
        assert wine.ui.wait(product.name, timeout=60), wine.ui.windows()
        assert wine.ui.items(product.name, LIST) == ["English", "German", "French"]
        wine.ui.select(product.name, LIST, 2)
        wine.ui.click(product.name, IDOK)
        assert program.wait(timeout=240) == 0
    finally:
        program.kill()
    assert product.recorded(wine)["TRANSFORMS"] == "C:\\sidelang\\fr.mst"
