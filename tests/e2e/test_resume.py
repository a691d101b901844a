"""Reboot and resume under Wine: the Run-key value of an earlier run is removed
at start, and a postponed restart lets msiexec run at once, told of it."""

from setups import pack, payload_settings, place_in
from runtime_setups import ABOVE_INSTALLED, RUN_ONCE, platform, runtime_copy, runtime_env, runtime_runs  # noqa: F401
from vexa_e2e import build_msi

RUN = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"


def test_start_removes_the_run_key_value_of_an_earlier_run(wine, vexapack, tmp_path):
    product = build_msi(name="VexaResumeRunKey")
    wine.reg_add(RUN, "VexaStubReboot", "msiexec /i old.msi")
    wine.reg_add(RUN, "Other", "keep.exe")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product)))

    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert wine.reg_query(RUN, "VexaStubReboot") is None
    assert wine.reg_query(RUN, "Other") == "keep.exe"


def test_postponed_restart_runs_msiexec_at_once_with_the_property(wine, vexapack, tmp_path, platform):
    product = build_msi(name="VexaResumeDelayed" + platform.family)
    settings = payload_settings(product, RuntimeVersion=ABOVE_INSTALLED, DelayReboot=1,
                                **{platform.key("File"): runtime_copy(tmp_path, "instmsi.exe")})
    host, _ = place_in(wine, pack(vexapack, tmp_path, settings))

    assert wine.run(host, "/qn", env=runtime_env(wine, "3010"), timeout=240).returncode == 0
    [run] = runtime_runs(wine)
    assert run.args == '/c:"msiinst /delayrebootq"'
    assert wine.reg_query(RUN_ONCE, "VexaStubReboot") is None
    assert product.is_installed(wine)
    assert product.recorded(wine)["VEXADELAYEDREBOOT"] == "1"
