"""Texts in every script on an English system (the user's ANSI code page
1252): the launcher gives Windows NT each text as UTF-16, converted from the
code page it is stored in, and the test driver reads it back through the wide
calls. One Western setup lists German, Russian, Japanese and Greek entries, a
Russian user's password dialog and progress window show their Russian texts
exactly, a long Japanese prompt and progress text make their windows grow
(with Wine's message font linked to fonts of those scripts), and the Windows 9x
family still gets the ANSI texts, which Windows reads in the user's code page."""

import threading

import pytest

from content_files import padded_package, transform_file
from setups import pack, payload_settings, place_in
from vexa_e2e import IDCANCEL, IDOK, LARGE_PAYLOAD, NINE_X_VERSION, PINNED_FAMILY, build_msi
from vexa_e2e.uidriver import UiError

LIST, PROMPT, EDIT, LABEL = 1008, 1009, 1005, 1011
PASSWORD = "Sesame"
ENTRIES = ["English", "Deutsch", "Русский", "日本語", "Ελληνικά"]
RUSSIAN = {"VexaPasswordCaption": "Введите пароль", "VexaPasswordPrompt": "Эта установка защищена паролем.",
           "VexaPasswordLabel": "Пароль:", "VexaPasswordOk": "Далее", "VexaPasswordCancel": "Отмена",
           "VexaInitCaption": "Установка Contoso", "VexaInitProgressText": "Распаковка файлов, подождите...",
           "VexaInitCancel": "Отмена"}
JAPANESE_PROGRESS = "Contoso のファイルをお使いのコンピューターに展開しています。しばらくお待ちください。展開が終わるとインストールが始まります..."
JAPANESE_PROMPT = ("このインストールはパスワードで保護されています。下の欄にインストール用のパスワードを入力してから、"
                   "次へ進んでください。パスワードが分からない場合は、管理者にお問い合わせください。")


SYSTEM_LINK = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink"


@pytest.fixture(autouse=True)
def linked_fonts(wine):
    """As on Windows, the message font (Wine's Tahoma) is linked to fonts with
    the scripts it lacks, here the Debian fonts of the test bed: DejaVu Sans
    (Greek) and IPA P Gothic (Japanese)."""
    wine.reg_add(SYSTEM_LINK, "Tahoma", "DejaVuSans.ttf,DejaVu Sans\\0ipagp.ttf,IPAPGothic", kind="REG_MULTI_SZ")
    yield
    wine.reg_delete(SYSTEM_LINK, "Tahoma")


def start(wine, vexapack, tmp_path, label, **more):
    """A Western setup (CharSet 0) whose language dialog always asks, with the
    Russian texts as Language2's, started in an English locale."""
    product = build_msi(name="VexaUnicode" + label.capitalize())
    big = padded_package(product, tmp_path / "big.msi", 6 * LARGE_PAYLOAD)   # seconds to extract
    keys = {"VexaInitLangDefault": "English,1033", "Language1": "Deutsch,1031", "Language2": "Русский,1049",
            "Language3": "日本語,1041", "Language4": "Ελληνικά,1032", "VexaInitLangAlwaysPrompt": 1,
            "VexaInitLangCaption": "Language"}
    for number in range(1, 5):
        keys[f"TransformFile{number}"] = transform_file(tmp_path / f"lang{number}.mst", 3000 + number)
    keys.update({key + "2": text for key, text in RUSSIAN.items()})
    keys.update(more)
    settings = payload_settings(product, ProductName="Contoso", PackageFile=big, CharSet=0, CmdLine="/qn",
                                PackageFileName=f"UNI{label.upper()}.TMP", Password=PASSWORD, **keys)
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings), folder=f"uni-{label}")
    return wine.start(host, env={"LC_ALL": "en_US.UTF-8"})


def skip_in_a_nine_x_pass():
    """The wide texts are Windows NT's: a 9x pass has its own test below."""
    if PINNED_FAMILY == "9x":
        pytest.skip("the wide texts are Windows NT's")


def cancel(wine, caption):
    """Cancel in the progress window; the extraction may have ended first, which these tests do not mind."""
    try:
        wine.ui.click(caption, IDCANCEL)
    except UiError:
        pass


def choose(wine, index):
    assert wine.ui.wait("Language", timeout=90), wine.ui.windows()
    wine.ui.dblclick("Language", LIST, index)


def test_every_script_shows_exactly_on_an_english_system(wine, vexapack, tmp_path, e2e_logs):
    skip_in_a_nine_x_pass()
    program = start(wine, vexapack, tmp_path, "russian")
    try:
        assert wine.ui.wait("Language", timeout=90), wine.ui.windows()
        assert wine.ui.items("Language", LIST) == ENTRIES
        wine.screenshot(e2e_logs / "unicode-language-dialog.png", caption="Language")
        choose(wine, 2)
        caption = RUSSIAN["VexaPasswordCaption"]
        assert wine.ui.wait(caption, timeout=60), wine.ui.windows()
        shown = {key: wine.ui.text(caption, control) for key, control in
                 [("VexaPasswordPrompt", PROMPT), ("VexaPasswordLabel", LABEL), ("VexaPasswordOk", IDOK),
                  ("VexaPasswordCancel", IDCANCEL)]}
        assert shown == {key: RUSSIAN[key] for key in shown}
        wine.screenshot(e2e_logs / "unicode-password-russian.png", caption=caption)

        found = []

        def read_progress():
            window = RUSSIAN["VexaInitCaption"]
            found.append(wine.ui.text(window, PROMPT, wait=120))
            found.append(wine.ui.text(window, IDCANCEL))
            wine.screenshot(e2e_logs / "unicode-progress-russian.png", caption=window)
            cancel(wine, window)

        reader = threading.Thread(target=read_progress)
        reader.start()
        wine.ui.type(caption, EDIT, PASSWORD)
        wine.ui.click(caption, IDOK)
        reader.join(timeout=180)
        assert found == [RUSSIAN["VexaInitProgressText"], RUSSIAN["VexaInitCancel"]], wine.ui.windows()
        assert program.wait(timeout=120) in (0, 1)   # cancelled, or done before the click
    finally:
        program.kill()


def test_a_long_japanese_prompt_and_progress_text_make_their_windows_grow(wine, vexapack, tmp_path, e2e_logs):
    skip_in_a_nine_x_pass()
    heights = {}
    japanese = {"VexaPasswordPrompt3": JAPANESE_PROMPT, "VexaPasswordCaption3": "パスワード",
                "VexaInitProgressText3": JAPANESE_PROGRESS}
    for label, texts in [("short", {}), ("japanese", japanese)]:
        (tmp_path / label).mkdir()
        program = start(wine, vexapack, tmp_path / label, "jp" + label, **texts)
        try:
            choose(wine, 3)
            caption = "パスワード" if texts else "Enter Password"
            assert wine.ui.wait(caption, timeout=60), wine.ui.windows()
            if texts:
                assert wine.ui.text(caption, PROMPT) == JAPANESE_PROMPT
                height, needed = wine.ui.needed(caption, PROMPT)
                assert needed <= height, "the prompt is shown whole"
                wine.screenshot(e2e_logs / "unicode-password-japanese.png", caption=caption)
            left, top, right, bottom = wine.ui.rect(caption)
            heights[label, "password"] = bottom - top
            found = []
    
            def read_progress():
                found.append(wine.ui.text("Contoso", PROMPT, wait=120))
                found.append(wine.ui.needed("Contoso", PROMPT))
                left, top, right, bottom = wine.ui.rect("Contoso")
                heights[label, "progress"] = bottom - top
                if texts:
                    wine.screenshot(e2e_logs / "unicode-progress-japanese.png", caption="Contoso")
                cancel(wine, "Contoso")

            reader = threading.Thread(target=read_progress)
            reader.start()
            wine.ui.type(caption, EDIT, PASSWORD)
            wine.ui.click(caption, IDOK)
            reader.join(timeout=180)
            assert len(found) == 2 and (found[0] == JAPANESE_PROGRESS or not texts), (found, wine.ui.windows())
            height, needed = found[1]
            assert needed <= height, "the progress text is shown whole"
            assert program.wait(timeout=120) in (0, 1)
        finally:
            program.kill()
    # The Japanese texts need more lines than the templates give them at their widths.
    assert heights["japanese", "password"] > heights["short", "password"], heights
    assert heights["japanese", "progress"] > heights["short", "progress"], heights


def test_windows_9x_gets_the_ansi_texts_as_before(wine, vexapack, tmp_path):
    wine.set_windows_version(NINE_X_VERSION)
    program = start(wine, vexapack, tmp_path, "ninex")
    try:
        choose(wine, 2)
        # Windows reads the stored bytes (code page 1251) in the user's code page 1252.
        caption = RUSSIAN["VexaPasswordCaption"].encode("cp1251").decode("cp1252")
        assert wine.ui.wait(caption, timeout=60), wine.ui.windows()
        assert wine.ui.text(caption, LABEL) == RUSSIAN["VexaPasswordLabel"].encode("cp1251").decode("cp1252")
        wine.ui.click(caption, IDCANCEL)
        assert program.wait(timeout=60) == 1
    finally:
        program.kill()
        wine.set_windows_version()
