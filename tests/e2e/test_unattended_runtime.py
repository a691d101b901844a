"""A runtime that needs a restart, in a deployment run under Wine: /quiet
/norestart registers the resume and leaves the restart to the caller (3010),
/quiet restarts Windows itself (1641); nobody is asked either way. A Linux
parent sees the codes modulo 256."""

import pytest

from runtime_setups import ABOVE_INSTALLED, RUN_ONCE, runtime_copy, runtime_env, runtime_runs
from setups import pack, payload_settings, place_in
from unattended_runs import launcher_captions, run_log, run_watched
from vexa_e2e import PINNED_FAMILY, build_msi

# Each family's stream has a size of its own, so the run shows which one ran.
PADDING = {"nt": 0, "9x": 1000}


@pytest.mark.parametrize("switches, expected, end", [
    (("/quiet", "/norestart"), 3010, "Windows must restart; the installation resumes after it"),
    (("/quiet",), 1641, "Windows restarts; the installation resumes after it"),
], ids=["norestart", "restart"])
def test_runtime_restart_of_a_quiet_run(wine, vexapack, tmp_path, switches, expected, end):
    product = build_msi(name="VexaQuietRuntime" + str(expected))
    base = runtime_copy(tmp_path, "base.exe").stat().st_size
    settings = payload_settings(product, PackageFileName=f"QRT{expected}.TMP", RuntimeVersion=ABOVE_INSTALLED,
                                RuntimeNTFile=runtime_copy(tmp_path, "instmsiw.exe", PADDING["nt"]),
                                Runtime9XFile=runtime_copy(tmp_path, "instmsia.exe", PADDING["9x"]))
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    wine.reg_delete(RUN_ONCE, "VexaStubReboot")

    code, seen = run_watched(wine, host, *switches, env=runtime_env(wine, "3010"), forbidden=launcher_captions(product))

    assert (code, seen) == (expected % 256, [])
    assert [run.size for run in runtime_runs(wine)] == [base + PADDING[PINNED_FAMILY]]   # the pass's family's stream
    assert not product.is_installed(wine)
    command = wine.reg_query(RUN_ONCE, "VexaStubReboot")
    assert command and " /qn " in command, command
    assert ("REBOOT=ReallySuppress" in command) == ("/norestart" in switches)
    lines = run_log(wine, product.name)
    questions = [line for line in lines if line.startswith("Question: ")]
    if "/norestart" in switches:
        assert questions == [] and "Restart needed: not asked (/norestart)" in lines, lines
    else:
        assert len(questions) == 1 and questions[0].endswith("; answered unattended: Yes"), lines
    assert lines[-1] == (f"Run ended with exit code {expected}: {end} "
                         "(the runtime installer ended with exit code 3010)")


@pytest.mark.parametrize("switches", [("/quiet", "/norestart"), ("/quiet",)], ids=["norestart", "restart"])
def test_failed_runtime_fails_the_quiet_run(wine, vexapack, tmp_path, switches):
    """A runtime that fails is no restart request: nothing resumes, Windows
    is not restarted, the product stays out and the caller reads 1603."""
    product = build_msi(name="VexaFailedRuntime" + str(len(switches)))
    settings = payload_settings(product, PackageFileName=f"FRT{len(switches)}.TMP", RuntimeVersion=ABOVE_INSTALLED,
                                RuntimeNTFile=runtime_copy(tmp_path, "instmsiw.exe"),
                                Runtime9XFile=runtime_copy(tmp_path, "instmsia.exe", 1000))
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))
    wine.reg_delete(RUN_ONCE, "VexaStubReboot")

    code, seen = run_watched(wine, host, *switches, env=runtime_env(wine, "1603"), forbidden=launcher_captions(product))

    assert (code, seen) == (1603 % 256, [])
    assert len(runtime_runs(wine)) == 1
    assert not product.is_installed(wine)
    assert wine.reg_query(RUN_ONCE, "VexaStubReboot") is None
    lines = run_log(wine, product.name)
    assert "Runtime Windows Installer failed with exit code 1603" in lines, lines
    assert lines[-1] == ("Run ended with exit code 1603: Windows Installer could not be installed (exit code 1603). "
                         "(the runtime installer ended with exit code 1603)")
