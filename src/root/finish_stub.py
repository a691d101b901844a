#!/usr/bin/env python3
"""Post-link step of setup.exe: moves the directory note that setup.ld puts at
the end of the .data section into the header's data directories (the
linker sets those only for sections of their own names), checks that .VEXA
is the last section in file and in memory order and cuts its raw data away
(the linker pads it to the 4 KiB file alignment, which would make it look
like a payload to the launcher); vexapack gives it its raw data.

    finish_stub.py setup.exe
"""
import struct
import sys

MINIMUM_PAYLOAD = 1024
# The note's tables, in its order, by their data directory index.
NOTED_DIRECTORIES = (0, 1, 2, 5)   # export, import, resource, base relocation
BASE_RELOCATION = 5
RELOCS_STRIPPED = 0x0001


def fail(message):
    sys.exit(f"finish_stub: {message}")


def move_directory_note(data, pe, sections):
    note = next((s for s in sections if s[0] == b".data"), None)
    if note is None:
        fail("there is no .data section with the directory note")
    _, virtual_size, address, raw_size, raw_offset, _ = note
    size = 8 * len(NOTED_DIRECTORIES)
    if virtual_size < size or raw_size < virtual_size:
        fail("the .data section is too small to hold the directory note")
    at = raw_offset + virtual_size - size
    if not any(data[at:at + size]):
        return   # moved already: this file was finished before
    directories = pe + 24 + 96
    for i, index in enumerate(NOTED_DIRECTORIES):
        rva, length = struct.unpack_from("<II", data, at + 8 * i)
        if length and not (address <= rva and rva + length <= address + virtual_size):
            fail(f"directory {index} ({rva:#x}, {length} bytes) lies outside the .data section")
        struct.pack_into("<II", data, directories + 8 * index, rva if length else 0, length)
        if index == BASE_RELOCATION and length:
            # The linker, seeing no .reloc section, marked the image as fixed
            # at its base; with the table in place it can move (ASLR).
            characteristics, = struct.unpack_from("<H", data, pe + 22)
            struct.pack_into("<H", data, pe + 22, characteristics & ~RELOCS_STRIPPED)
    data[at:at + size] = bytes(size)


def main(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        fail(f"{path} is not a PE file")
    count, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        header = table + 40 * i
        name, virtual_size, address, raw_size, raw_offset = struct.unpack_from("<8sIIII", data, header)
        sections.append((name.rstrip(b"\0"), virtual_size, address, raw_size, raw_offset, header))
    move_directory_note(data, pe, sections)
    last = sections[-1]
    name, virtual_size, address, raw_size, raw_offset, header = last
    if name != b".VEXA":
        fail(f"the last section is {name!r}, not .VEXA")
    if any(s[2] >= address or (s[3] and s[4] >= raw_offset) for s in sections[:-1]):
        fail(".VEXA is not last in memory and file order")
    if virtual_size >= MINIMUM_PAYLOAD:
        fail(f".VEXA holds {virtual_size} bytes, a stub needs fewer than {MINIMUM_PAYLOAD}")
    # No raw bytes at all: the placeholder exists in memory only (zero-filled
    # by the loader, as .bss is), so the stub ends with its last page instead
    # of four bytes into the next one.
    struct.pack_into("<I", data, header + 16, 0)              # SizeOfRawData
    struct.pack_into("<I", data, pe + 24 + 64, 0)             # CheckSum
    del data[raw_offset:]
    open(path, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1])
