"""The run's log under Wine: every run of setup.exe leaves a plain-text log in
the temporary folder, named after the product and the time it started, that
names msiexec's command line and exit code."""

import datetime
import re

from setups import pack, payload_settings, place_in
from vexa_e2e import build_msi

STAMP = re.compile(r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ")


def logs_of(wine, product_name):
    return sorted(wine.drive_c.glob(f"users/**/{product_name} Setup *.log"))


def started_at(log, product_name):
    match = re.fullmatch(re.escape(product_name) + r" Setup (\d{4}-\d\d-\d\d \d{6})\.log", log.name)
    assert match, log.name
    return datetime.datetime.strptime(match.group(1), "%Y-%m-%d %H%M%S")


def lines_of(log):
    text = log.read_bytes().decode("latin-1")
    assert text.endswith("\r\n")
    lines = text[:-2].split("\r\n")
    for line in lines:
        assert STAMP.match(line), line
    return [line[24:] for line in lines]


def run_and_read_log(wine, vexapack, tmp_path, settings, file_name):
    """A person's run: CmdLine=/qn of the settings hides msiexec's UI, as a /qn
    typed on the command line would make the run unattended."""
    exe = pack(vexapack, tmp_path, {**settings, "CmdLine": "/qn"})
    host, windows_path = place_in(wine, exe)
    before = datetime.datetime.now().replace(microsecond=0)
    result = wine.run(host, timeout=240)
    after = datetime.datetime.now()
    logs = logs_of(wine, file_name)
    assert len(logs) == 1, logs
    log = logs[0]
    assert log.parent.name.lower() == "temp"
    assert before - datetime.timedelta(seconds=2) <= started_at(log, file_name) <= after
    return result, windows_path, lines_of(log)


def test_log_names_msiexec_command_line_and_exit_code(wine, vexapack, tmp_path):
    product = build_msi(name="VexaRunLog")
    settings = payload_settings(product, ProductName="Vexa Log: Test")
    result, windows_path, lines = run_and_read_log(wine, vexapack, tmp_path, settings, "Vexa Log_ Test")

    assert result.returncode == 0
    assert product.is_installed(wine)
    assert lines[0] == f"Vexa Setup {windows_path}, configured by its payload"
    commands = [line for line in lines if line.startswith("msiexec command line: ")]
    assert len(commands) == 1, lines
    assert re.search(r"msiexec\.exe /qn /I \".*\\Vexa Installation Wizard\\" + re.escape(product.product_code) + r"\\PRODUCT\.MSI\" "
                     r"VEXA_SETUP_EXE_PATH=\"" + re.escape(windows_path) + '"$', commands[0]), commands[0]
    assert any(re.fullmatch(r".*\\msiexec\.exe ended with exit code 0", line) for line in lines), lines
    assert lines[-1] == "Run ended with exit code 0: msiexec ended with exit code 0"


def test_log_records_a_failing_msiexec(wine, vexapack, tmp_path):
    settings = {"ProductName": "Vexa Log Missing", "ProductCode": "{6A1B2C3D-0000-4000-8000-00000000106F}",
                "ProductVersion": "1.0.0", "PackageLocation": "C:\\nowhere\\missing.msi"}
    result, _, lines = run_and_read_log(wine, vexapack, tmp_path, settings, "Vexa Log Missing")

    assert result.returncode == 0   # msiexec's failure is not passed on
    assert "Package at its stored location: C:\\nowhere\\missing.msi" in lines
    ended = [line for line in lines if " ended with exit code " in line and line.startswith("C:")]
    assert len(ended) == 1 and not ended[0].endswith(" 0"), lines
    code = ended[0].rsplit(" ", 1)[1]
    assert lines[-1] == (f"Run ended with exit code 0: msiexec ended with exit code {code}; "
                         "/log PATH gives msiexec's verbose log")
