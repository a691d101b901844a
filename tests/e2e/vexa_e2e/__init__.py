"""The Wine end-to-end test bed.

Fixtures (tests/e2e/conftest.py)
    display      session   the Xvfb screen (display.name is ":N"); display.screenshot(path, rect=None)
    wine         module    a WinePrefix of its own over the booted template (an overlay mount as root,
                           else a copy; either way the template never changes)
    wine_template session  Path of the booted template prefix (read only)
    fresh_wine   function  the same, for one test that must not share its prefix
    setup_exe    session   Path of out/setup.exe; the test is skipped when it is not built
    vexapack     session   Path of out/vexapack; skipped likewise
    product      session   build_msi() with defaults: a tiny package "VexaTestProduct" 1.0.0
    e2e_logs     function  a folder kept after the run (build/e2e-logs/RUN/TEST, RUN: VEXA_E2E_RUN, which the
                           session sets to its start time and pid unless given) for screenshots
    loopback     function  a Lease: .address is a 127.0.0.N whose port 80 is free (for test servers)
    servers      function  starts servers on port 80 of loopback addresses of their own, stops them after:
                 .replay(reply_bytes) -> ReplayServer (.address, .requests: raw bytes of each request)
                 .nginx(root, server_config="") -> server (.address, .folder with access.log)
                 .tinyproxy(basic_auth=None or (user, password)) -> HTTP proxy (.address)
                 .danted() -> SOCKS v4/v5 server (.address)

WinePrefix (vexa_e2e.prefix)
    run(program, *args, env=None, cwd=None, timeout=120) -> Completed(returncode, stdout, stderr)
        program: a host path, a Windows path, or a name wine finds ("msiexec", "reg", "cmd").
        env adds variables: {"LC_ALL": "de_DE.UTF-8"} gives LANGID 1031;
        {"WINEDLLOVERRIDES": "wininet=d"} is merged with the harness's own overrides.
        Output goes to files in log_dir, never through pipes. A time-out kills the
        program (and its Windows children) and raises WineTimeout with a screenshot path.
    start(program, *args, env=None, cwd=None) -> Program: .wait(timeout) -> exit code,
        .poll(), .kill(), .stdout, .stderr, .result(timeout) -> Completed
    msiexec(*args)                         run("msiexec", ...)
    to_windows(host_path) -> "C:\\..." inside drive_c, else "Z:\\..."
    to_host(windows_path) -> Path          through the prefix's dosdevices
    drive_c                                host Path of C:\\
    program_files, common_files            host Paths of the folders a 32-bit program sees, read from the
                                           prefix's registry: C:\\Program Files (x86)[\\Common Files] in a
                                           64-bit prefix, C:\\Program Files[\\Common Files] in a 32-bit one
    arch                                   "win64" or "win32"
    map_drive(letter, host_dir), unmap_drive(letter)   e.g. a small tmpfs as a full disk
    reg_values(key, view=None) -> dict | None          view=32 for what a 32-bit program sees in HKLM\\Software
                                                       (a 32-bit prefix has one view: 32 and 64 are the same)
    reg_query(key, name, view=None) -> value | None    str, int (dword), bytes, list (multi-string)
    reg_add(key, name, value, kind="REG_SZ", view=None), reg_add_key(key), reg_delete(key, name=None)
    set_windows_version(NINE_X_VERSION)    the Windows 9x platform for programs started afterwards
                                           (NINE_X_VERSION: the pinned one in a 9x pass, else win98);
    set_windows_version()                  back to the pinned version (VEXA_WINE_VERSION)
    ui -> UiDriver                         bound to this prefix
    screenshot(path, caption=None)         the screen, or one window cropped by caption

absent(path, root) -> bool (vexa_e2e.prefix)
    True when nothing is at PATH; fails unless the folder ROOT above it exists, so a check that
    something was not placed looks where it would have been and never passes vacuously.

UiDriver (vexa_e2e.uidriver; constants IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7, MESSAGE_TEXT 0xFFFF)
    wait(caption, timeout=10) -> bool, gone(caption, timeout=10) -> bool
    watch(caption, timeout=120) -> Watch: returns once the driver is looking; .seen() -> bool
        (for a window that may live only a moment after the program starts), .stop()
    windows() -> [(caption, class)], controls(caption) -> [(id, class, text)]
    text(caption, id), message_text(caption), enabled(caption, id), rect(caption),
    needed(caption, id, points=8) -> (height, needed height) of a static's text in the message font
    click(caption, id), type(caption, id, text), close(caption)
    items(caption, list_id) -> [str], selected(caption, list_id) -> int,
    select(caption, list_id, index), dblclick(caption, list_id, index)
    Only visible windows count; of several with one caption the topmost is taken.
    Actions wait up to wait=5 s for the window and control, then raise UiError
    (with the windows on screen and a screenshot path).

Test products (vexa_e2e.msi)
    build_msi(name=..., version="1.0.0", product_code=None, upgrade_code=None, payload_size=64, seed=0)
        -> ProductMsi, built by wixl from tests/e2e/msi/product.wxs and cached by its parameters;
        payload_size=LARGE_PAYLOAD (40 MiB of random bytes) takes seconds to extract.
    ProductMsi: path, name, product_code, upgrade_code, version, payload()
        recorded(prefix) -> {property: value} as msiexec gave them (keys in RECORDED:
            VEXA_SETUP_EXE_PATH, TRANSFORMS, VEXADELAYEDREBOOT, OriginalDatabase, SourceDir,
            VexaSourceDir (the environment variable), UILevel, VEXA_TEST_A, VEXA_TEST_B, ...)
        is_installed(prefix), installed_file(prefix), install(prefix, *props), uninstall(prefix)

The HTTPS test bed (vexa_e2e.tls): make_pki(folder), trusted_root(prefix, pki)
(the test CA in the prefix's Root store while it lasts), TlsServers (nginx over
TLS on https://localhost:PORT/, a stream cut short, tinyproxy for CONNECT,
danted); lease_loopback_port() (vexa_e2e.net) gives each such server a port.

Helpers: vexa_e2e.paths.helper("name") is out/test-helpers/name.exe.
Interruption (vexa_e2e.processes): each helper is kept with keep(end) / keep_process(popen) while it
lives and forget(number) once stopped; end_everything() ends what is left (at the session's end,
at exit); stop_on_signals() makes SIGTERM and SIGHUP end a run as Ctrl-C does.
Environment: VEXA_OUT (default out/), VEXA_E2E_CACHE (default build/e2e-cache/),
VEXA_E2E_LOGS (default build/e2e-logs/),
VEXA_DISPLAY (":N" to pick the Xvfb display, N + K for xdist worker gwK; else Xvfb picks a free one),
VEXA_E2E_COPY=1 (copy the template instead of mounting an overlay),
VEXA_WINE_ARCH=win64|win32 (default win64: the architecture of the prefix; vexa_e2e.WINE_ARCH),
VEXA_WINE_VERSION=win10|win7|winxp|nt40|win95|win98|winme (default win10: the Windows version the
template pins, so no test depends on Wine's own default, win7 in Wine 8; vexa_e2e.WINDOWS_VERSION;
PINNED_FAMILY "nt" or "9x"; NINE_X_VERSION and NT_VERSION, the version of each family a test
switches to, follow the pin). One template is booted and cached for each combination of the two.
"""

from .display import Display, start_xvfb
from .msi import LARGE_PAYLOAD, RECORDED, ProductMsi, build_msi
from .net import Lease, lease_loopback_address
from .paths import CACHE, HELPERS, LOGS, OUT, REPO, helper
from .prefix import (NINE_X_VERSION, NINE_X_VERSIONS, NT_VERSION, PINNED_FAMILY, VER_TEXT, WINDOWS_VERSION, WINE_ARCH,
                     Completed, Program, WinePrefix, WineTimeout, absent, ensure_template)
from .uidriver import IDCANCEL, IDNO, IDOK, IDYES, MESSAGE_TEXT, UiDriver, UiError

__all__ = [
    "Display", "start_xvfb", "LARGE_PAYLOAD", "RECORDED", "ProductMsi", "build_msi", "Lease",
    "lease_loopback_address", "CACHE", "HELPERS", "LOGS", "OUT", "REPO", "helper", "NINE_X_VERSION", "NINE_X_VERSIONS", "NT_VERSION", "PINNED_FAMILY", "VER_TEXT",
    "WINDOWS_VERSION", "WINE_ARCH",
    "Completed", "Program", "WinePrefix", "WineTimeout", "absent", "ensure_template", "IDCANCEL", "IDNO", "IDOK",
    "IDYES", "MESSAGE_TEXT",
    "UiDriver", "UiError",
]
