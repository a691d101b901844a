"""The installation password end to end under Wine: a locked payload opens
with the password typed in lower case, a wrong one brings the dialog back,
Cancel ends with exit code 1, and a chosen transform is descrambled too."""


from content_files import transform_file
from setups import nothing_placed, pack, payload_settings, place_in, placed_package
from vexa_e2e import IDCANCEL, IDOK, build_msi

CAPTION = "Enter Password"
EDIT = 1005
PASSWORD = "Open Sesame 42"


def locked_settings(product, tag, **more):
    """Payload keys; tag names the placed files, so tests sharing a prefix never see each other's."""
    return payload_settings(product, CmdLine="/qn", PackageFileName=f"{tag}.TMP", Password=PASSWORD, **more)


def enter(prefix, text, button=IDOK):
    assert prefix.ui.wait(CAPTION, timeout=90), prefix.ui.windows()
    prefix.ui.type(CAPTION, EDIT, text)
    prefix.ui.click(CAPTION, button)


def run_locked(prefix, host, answers, env=None):
    """Starts the launcher, gives the answers in turn, returns its exit code."""
    program = prefix.start(host, env=env)
    try:
        for text, button in answers:
            enter(prefix, text, button)
        return program.wait(timeout=240)
    finally:
        program.kill()


def test_password_typed_in_lower_case_installs(wine, vexapack, tmp_path, e2e_logs):
    product = build_msi(name="VexaLocked")
    exe = pack(vexapack, tmp_path, locked_settings(product, "LOCKED"))
    assert PASSWORD.encode() not in exe.read_bytes()
    assert product.path.read_bytes()[:512] not in exe.read_bytes(), "the package is stored scrambled"
    host, _ = place_in(wine, exe)
    program = wine.start(host)
    try:
        assert wine.ui.wait(CAPTION, timeout=90), wine.ui.windows()
        wine.ui.type(CAPTION, EDIT, PASSWORD.lower())
        assert wine.ui.text(CAPTION, EDIT) == PASSWORD.lower()
        wine.screenshot(e2e_logs / "password-dialog.png", caption=CAPTION)   # shows only password characters
        wine.ui.click(CAPTION, IDOK)
        assert program.wait(timeout=240) == 0
    finally:
        program.kill()
    assert placed_package(wine, product, "LOCKED.MSI").read_bytes() == product.path.read_bytes()
    assert product.is_installed(wine)


def test_wrong_password_brings_the_dialog_back(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLockedRetry")
    host, _ = place_in(wine, pack(vexapack, tmp_path, locked_settings(product, "LOCKRTRY")))
    answers = [("open sesame 43", IDOK), (PASSWORD + "x", IDOK), (PASSWORD, IDOK)]
    assert run_locked(wine, host, answers) == 0
    assert product.is_installed(wine)


def test_cancel_ends_with_one_and_places_nothing(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLockedCancel")
    host, _ = place_in(wine, pack(vexapack, tmp_path, locked_settings(product, "LOCKCNCL")))
    assert run_locked(wine, host, [("wrong", IDOK), (PASSWORD, IDCANCEL)]) == 1
    assert nothing_placed(wine, product, "LOCKCNCL.MSI")
    assert not product.is_installed(wine)


def test_locked_payload_with_a_chosen_transform(wine, vexapack, tmp_path):
    product = build_msi(name="VexaLockedLang")
    transforms = []
    for number in (1, 2):
        # more than one 64 KiB block, with a tail
        transforms.append(transform_file(tmp_path / f"lang{number}.mst", 70000 + number))
    settings = locked_settings(product, "LOCKLANG", VexaInitLangDefault="English,1033",
                                Language1="French,1036", TransformFile1=transforms[0],
                                Language2="German,1031", TransformFile2=transforms[1])
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    assert run_locked(wine, host, [(PASSWORD.lower(), IDOK)], env={"LC_ALL": "de_DE.UTF-8"}) == 0
    placed = placed_package(wine, product, "LOCKLANG.MST")
    assert placed.read_bytes() == transforms[1].read_bytes()
    assert placed_package(wine, product, "LOCKLANG.MSI").read_bytes() == product.path.read_bytes()
    assert product.recorded(wine)["TRANSFORMS"] == wine.to_windows(placed)
