"""The bare stub out/setup.exe: its PE layout (what vexapack and Wine's
loader rely on), its exports and resources, and a run without payload or
side configuration file."""

import shutil
import struct
import subprocess

import pytest

from vexa_e2e import OUT, REPO, helper

PAGE = 4096
LARGE_ADDRESS_AWARE = 0x20
GUI_SUBSYSTEM = 2
RT_STRING, RT_DIALOG = 6, 5
ENGLISH_US = 1033
# The stub's byte budget (README, Figures): every page added is a page of
# every setup a user downloads.
STUB_BUDGET = 28 * PAGE
# The string table fallbacks of the configurable messages.
STRING_IDS = (1, 2, 3, 4, 5, 6, 19)


class Pe:
    def __init__(self, data: bytes):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        assert data[:2] == b"MZ" and data[pe:pe + 4] == b"PE\0\0"
        self.machine, count = struct.unpack_from("<HH", data, pe + 4)
        optional_size, self.characteristics = struct.unpack_from("<HH", data, pe + 20)
        optional = pe + 24
        self.section_alignment, self.file_alignment = struct.unpack_from("<II", data, optional + 32)
        self.subsystem, = struct.unpack_from("<H", data, optional + 68)
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i) for i in range(16)]
        table = optional + optional_size
        self.sections = []
        for i in range(count):
            name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode(), vsize, va, rsize, roff))

    def offset(self, rva):
        for _, vsize, va, rsize, roff in self.sections:
            if va <= rva < va + max(vsize, rsize):
                return roff + rva - va
        raise AssertionError(f"rva {rva:#x} outside every section")

    def export_names(self):
        rva, _ = self.directories[0]
        at = self.offset(rva)
        count, = struct.unpack_from("<I", self.data, at + 24)
        names_rva, = struct.unpack_from("<I", self.data, at + 32)
        names = []
        for i in range(count):
            name_rva, = struct.unpack_from("<I", self.data, self.offset(names_rva) + 4 * i)
            start = self.offset(name_rva)
            names.append(self.data[start:self.data.index(b"\0", start)].decode())
        return names

    def resources(self):
        """{(type, id): [language, ...]} with names for named types."""
        root_rva, _ = self.directories[2]
        root = self.offset(root_rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                if key & 0x80000000:
                    at = root + (key & 0x7FFFFFFF)
                    length, = struct.unpack_from("<H", self.data, at)
                    key = self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                yield key, root + (target & 0x7FFFFFFF), bool(target & 0x80000000)

        found = {}
        for kind, kind_dir, _ in entries(root):
            for ident, ident_dir, _ in entries(kind_dir):
                found[(kind, ident)] = [language for language, _, _ in entries(ident_dir)]
        return found


@pytest.fixture(scope="module")
def stub():
    path = OUT / "setup.exe"
    if not path.exists():
        pytest.skip("out/setup.exe is not built")
    return Pe(path.read_bytes())



def test_the_stub_stays_within_its_byte_budget():
    size = (OUT / "setup.exe").stat().st_size
    assert size <= STUB_BUDGET, f"out/setup.exe is {size} bytes, the budget {STUB_BUDGET}"

def test_stub_is_a_large_address_aware_32_bit_gui_program_aligned_to_pages(stub):
    assert stub.machine == 0x14C
    assert stub.subsystem == GUI_SUBSYSTEM
    assert stub.characteristics & LARGE_ADDRESS_AWARE
    assert (stub.file_alignment, stub.section_alignment) == (PAGE, PAGE)


def test_payload_section_is_last_in_file_and_memory_and_below_the_payload_size(stub):
    name, vsize, va, rsize, roff = stub.sections[-1]
    assert name == ".VEXA"
    assert rsize < 1024
    assert roff % PAGE == 0 and roff + rsize == len(stub.data)
    for other, _, other_va, other_rsize, other_roff in stub.sections[:-1]:
        assert other_va < va, other
        assert other_rsize == 0 or other_roff + other_rsize <= roff, other


def test_stub_exports_its_entry_points_by_their_exact_names(stub):
    assert {"_UpdateCRC@8", "ProgressDlg", "PasswordDlg", "LanguageDlg"} <= set(stub.export_names())


def test_stub_needs_no_runtime_library_beside_it():
    objdump = shutil.which("i686-w64-mingw32-objdump")
    if not objdump:
        pytest.skip("no i686-w64-mingw32-objdump")
    listing = subprocess.run([objdump, "-p", str(OUT / "setup.exe")], capture_output=True, text=True,
                             check=True, stdin=subprocess.DEVNULL).stdout
    imported = {line.split(":", 1)[1].strip().lower() for line in listing.splitlines() if "DLL Name:" in line}
    system = {"kernel32.dll", "user32.dll", "gdi32.dll", "comctl32.dll", "advapi32.dll", "shell32.dll",
              "ws2_32.dll", "wsock32.dll", "msvcrt.dll"}
    assert imported <= system, imported - system


def test_stub_carries_the_dialogs_the_clip_and_the_message_texts_in_english(stub):
    resources = stub.resources()
    for dialog in (109, 110, 111):
        assert resources.get((RT_DIALOG, dialog)) == [ENGLISH_US], dialog
    assert resources.get(("AVI", 112)) == [ENGLISH_US]
    # A string table block holds ids 16(n-1) .. 16n-1.
    for block in {string_id // 16 + 1 for string_id in STRING_IDS}:
        assert resources.get((RT_STRING, block)) == [ENGLISH_US], block


def test_clip_is_a_32_by_32_rle8_avi(stub):
    clip = REPO / "src" / "root" / "resources" / "clip.avi"
    data = clip.read_bytes()
    assert data[:4] == b"RIFF" and data[8:12] == b"AVI "
    assert data.find(b"RLE ") > 0
    width, height = struct.unpack_from("<ii", data, data.index(b"strf") + 12)
    assert (width, height) == (32, 32)
    assert data in stub.data   # the resource is the committed clip, byte for byte


def test_stub_alone_ends_at_once_with_exit_code_0(wine, tmp_path):
    host = wine.drive_c / "bare" / "setup.exe"
    host.parent.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(OUT / "setup.exe", host)
    # A window or box would keep it running into the time-out.
    result = wine.run(host, timeout=60)
    assert result.returncode == 0


def test_clip_plays_in_the_progress_window_template(wine):
    # The launcher's own steps of the .NET runtime installation: bar hidden,
    # control 112 shown, ACM_OPEN of the clip file, ACM_PLAY; the probe then
    # samples the control's picture on screen.
    result = wine.run(helper("animation_probe"), wine.to_windows(OUT / "setup.exe"), timeout=60)
    assert result.returncode == 0, result.stdout
