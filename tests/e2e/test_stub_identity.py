"""What Windows learns about a packed setup.exe before it runs it: the version
resource, the application manifest and the icon, read back through the calls
Explorer and the loader use (the identity_probe helper) and with pefile; the
headers vexapack leaves around its resource section; the same bytes from
vexapack and vexapack.exe; and a default setup on the Windows 9x platform,
which ignores the manifest."""

import shutil
import struct
import subprocess

import pefile
import pytest

from setups import pack, payload_settings, place_in, write_ini
from vexa_e2e import NINE_X_VERSION, OUT, REPO, build_msi, helper

RESOURCES = REPO / "src" / "root" / "resources"
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
PAGE = 4096


def probe(wine, exe):
    """({name: value} of the probe's lines, the manifest's text)."""
    result = wine.run(helper("identity_probe"), wine.to_windows(exe), timeout=60)
    assert result.returncode == 0, result.stdout + result.stderr
    head, _, manifest = result.stdout.replace("\r\n", "\n").partition("Manifest:\n")
    return dict(line.split("=", 1) for line in head.splitlines() if "=" in line), manifest


def resources_of(path, kind):
    """{id: bytes} of one resource type of a PE file."""
    image = pefile.PE(str(path))
    found = {}
    for type_entry in image.DIRECTORY_ENTRY_RESOURCE.entries:
        if type_entry.id != kind:
            continue
        for name_entry in type_entry.directory.entries:
            data = name_entry.directory.entries[0].data.struct
            found[name_entry.id] = image.get_data(data.OffsetToData, data.Size)
    return found


def icon_images(ico: bytes):
    count, = struct.unpack_from("<H", ico, 4)
    images = []
    for i in range(count):
        size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
        images.append(ico[offset:offset + size])
    return images


def write_icon(path):
    """A 32x32 icon of 32-bit pixels, unlike the launcher's own."""
    pixels = b"".join(struct.pack("<BBBB", 40, 120 + y * 4, 200, 255) for y in range(32) for _ in range(32))
    mask = bytes(4 * 32)
    image = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    path.write_bytes(struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(image), 22)
                     + image)
    return path


def test_authored_identity_reads_back_and_the_setup_still_installs(wine, vexapack, tmp_path):
    product = build_msi(name="VexaIdentity", version="2.5.17")
    icon = write_icon(tmp_path / "product.ico")
    exe = pack(vexapack, tmp_path, payload_settings(
        product, CompanyName="Contoso Ltd.", FileDescription="Contoso Writer installer",
        LegalCopyright="\u00a9 2026 Contoso", Icon=icon, ExecutionLevel="highestAvailable"))

    info, manifest = probe(wine, exe)
    assert info == {
        "CompanyName": "Contoso Ltd.", "FileDescription": "Contoso Writer installer", "FileVersion": "2.5.17",
        "LegalCopyright": "\u00a9 2026 Contoso", "ProductName": product.name, "ProductVersion": "2.5.17",
        "FileVersion#": "2.5.17.0", "IconGroups": "1", "Icon32": "loaded"}
    assert 'level="highestAvailable"' in manifest
    assert resources_of(exe, RT_ICON) == {1: icon_images(icon.read_bytes())[0]}

    # The launcher still finds its dialogs, strings and clip in the rewritten tree
    # (the rest of the suite shows them); here it installs with its version check.
    host, _ = place_in(wine, exe)
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert product.is_installed(wine)


def test_defaults_come_from_the_product_keys_and_the_stub(wine, vexapack, product, tmp_path):
    exe = pack(vexapack, tmp_path, payload_settings(product))
    info, manifest = probe(wine, exe)
    assert info["FileDescription"] == f"{product.name} Setup"
    assert (info["ProductName"], info["ProductVersion"]) == (product.name, product.version)
    assert "CompanyName" not in info and "LegalCopyright" not in info
    assert info["IconGroups"] == "1" and info["Icon32"] == "loaded"
    assert manifest == (RESOURCES / "setup.manifest").read_text()
    stub_icons = icon_images((RESOURCES / "setup.ico").read_bytes())
    assert sorted(resources_of(exe, RT_ICON).values()) == sorted(stub_icons)


@pytest.mark.parametrize("level", ["requireAdministrator", "highestAvailable", "asInvoker"])
def test_execution_level_is_the_manifest_level(vexapack, product, tmp_path, level):
    exe = pack(vexapack, tmp_path, payload_settings(product, ExecutionLevel=level))
    [manifest] = resources_of(exe, RT_MANIFEST).values()
    assert f'<requestedExecutionLevel level="{level}" uiAccess="false"/>'.encode() in manifest
    assert manifest.count(b"level=") == 1


def version_tables(path):
    """({LANGID: {key: text}} of the string tables, [(LANGID, code page)] of the translation), with pefile."""
    image = pefile.PE(str(path))
    tables, translations = {}, []
    for info in image.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            tables[int(table.LangID[:4], 16)] = {k.decode(): v.decode() for k, v in table.entries.items()}
    # pefile keeps one pair of a Translation value: its bytes are read here.
    [data] = resources_of(path, RT_VERSION).values()
    key = "Translation\0".encode("utf-16-le")
    node = data.index(key) - 6
    _, value_length, _ = struct.unpack_from("<HHH", data, node)
    value = node + 6 + len(key)
    value += -value % 4
    translations = list(struct.iter_unpack("<HH", data[value:value + value_length]))
    return tables, translations


def test_version_resource_names_the_file_and_carries_every_language(vexapack, product, tmp_path):
    from content_files import transform_file
    german, polish = transform_file(tmp_path / "de.mst", 3000), transform_file(tmp_path / "pl.mst", 3000)
    exe = pack(vexapack, tmp_path, payload_settings(
        product, VexaInitLangDefault="English,1033", Language1="Deutsch,1031,2055", TransformFile1=german,
        Language2="Polski,1045", TransformFile2=polish), name="Product-2.0.exe")
    tables, translations = version_tables(exe)
    assert translations == [(1033, 1200), (1031, 1200), (1045, 1200)]
    assert sorted(tables) == [1031, 1033, 1045]
    for texts in tables.values():
        assert texts["OriginalFilename"] == texts["InternalName"] == "Product-2.0.exe"
        assert texts["ProductName"] == product.name

    renamed = pack(vexapack, tmp_path, payload_settings(product, OriginalFilename="setup.exe", InternalName=""))
    tables, translations = version_tables(renamed)
    assert translations == [(1033, 1200)]
    assert tables[1033]["OriginalFilename"] == "setup.exe" and "InternalName" not in tables[1033]


def test_packed_headers_describe_the_resource_section_and_vexa_behind_it(vexapack, product, tmp_path):
    exe = pack(vexapack, tmp_path, payload_settings(product))
    image = pefile.PE(str(exe))
    sections = image.sections
    assert [s.Name.rstrip(b"\0") for s in sections[-2:]] == [b".rsrc", b".VEXA"]
    for before, after in zip(sections, sections[1:]):
        # Contiguous in memory, each on pages of its own.
        assert after.VirtualAddress == before.VirtualAddress + -(-before.Misc_VirtualSize // PAGE) * PAGE
    in_file = [s for s in sections if s.SizeOfRawData]
    for before, after in zip(in_file, in_file[1:]):
        assert after.PointerToRawData % PAGE == 0
        assert before.PointerToRawData + before.SizeOfRawData <= after.PointerToRawData
    resources = image.OPTIONAL_HEADER.DATA_DIRECTORY[2]
    assert resources.VirtualAddress == sections[-2].VirtualAddress
    assert resources.Size == sections[-2].Misc_VirtualSize
    last = sections[-1]
    assert last.PointerToRawData + last.SizeOfRawData == exe.stat().st_size
    assert image.OPTIONAL_HEADER.SizeOfImage == last.VirtualAddress + last.Misc_VirtualSize
    assert image.verify_checksum()


def test_vexapack_and_vexapack_exe_pack_the_same_bytes_every_time(wine, vexapack, product, tmp_path):
    vexapack_exe = OUT / "vexapack.exe"
    if not vexapack_exe.exists():
        pytest.skip(f"{vexapack_exe} is not built")
    work = wine.drive_c / "identity"
    work.mkdir()
    shutil.copyfile(product.path, work / "product.msi")
    write_icon(work / "product.ico")
    ini = write_ini(work / "setup.ini", dict(payload_settings(product), PackageFile="product.msi",
                                             Icon="product.ico", CompanyName="Caf\u00e9 Software",
                                             ExecutionLevel="asInvoker", OriginalFilename="setup.exe",
                                             InternalName="setup"))
    outputs = []
    for name in ("one.exe", "two.exe"):
        built = wine.run(vexapack_exe, "build", wine.to_windows(ini), "-o", wine.to_windows(work / name),
                         "--stub", wine.to_windows(OUT / "setup.exe"), timeout=120)
        assert built.returncode == 0, built.stderr
        outputs.append((work / name).read_bytes())
    for folder in ("a", "b"):   # other folders: nothing of the paths may reach the file
        copy = tmp_path / folder
        shutil.copytree(work, copy)
        pack_result = subprocess.run(
            [str(vexapack), "build", str(copy / "setup.ini"), "-o", str(copy / "linux.exe"), "--stub",
             str(OUT / "setup.exe")], capture_output=True, text=True, timeout=120)
        assert pack_result.returncode == 0, pack_result.stderr
        outputs.append((copy / "linux.exe").read_bytes())
    assert all(output == outputs[0] for output in outputs)


def test_default_setup_installs_on_the_nine_x_platform(fresh_wine, vexapack, tmp_path):
    wine = fresh_wine
    product = build_msi(name="VexaIdentity9x")
    host, _ = place_in(wine, pack(vexapack, tmp_path, payload_settings(product)))
    wine.set_windows_version(NINE_X_VERSION)
    assert wine.run(host, "/qn", timeout=240).returncode == 0
    assert product.is_installed(wine)


def test_stub_and_packed_file_carry_no_time_stamps(vexapack, product, tmp_path):
    # A time stamp would make two builds of the same sources differ.
    for path in (OUT / "setup.exe", pack(vexapack, tmp_path, payload_settings(product))):
        image = pefile.PE(str(path))
        assert image.FILE_HEADER.TimeDateStamp == 0, path
        assert image.DIRECTORY_ENTRY_EXPORT.struct.TimeDateStamp == 0, path
        directories = [image.DIRECTORY_ENTRY_RESOURCE]
        while directories:
            directory = directories.pop()
            assert directory.struct.TimeDateStamp == 0, path
            directories += [entry.directory for entry in directory.entries if hasattr(entry, "directory")]
