#!/usr/bin/env python3
"""Post-link step of setup.exe: checks that .VEXA is the last section in file
and in memory order and cuts its raw data down to the placeholder's bytes
(the linker pads it to the 4 KiB file alignment, which would make it look
like a payload to the launcher).

    finish_stub.py setup.exe
"""
import struct
import sys

MINIMUM_PAYLOAD = 1024


def fail(message):
    sys.exit(f"finish_stub: {message}")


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
    last = sections[-1]
    name, virtual_size, address, raw_size, raw_offset, header = last
    if name != b".VEXA":
        fail(f"the last section is {name!r}, not .VEXA")
    if any(s[2] >= address or (s[3] and s[4] >= raw_offset) for s in sections[:-1]):
        fail(".VEXA is not last in memory and file order")
    if virtual_size >= MINIMUM_PAYLOAD:
        fail(f".VEXA holds {virtual_size} bytes, a stub needs fewer than {MINIMUM_PAYLOAD}")
    struct.pack_into("<I", data, header + 16, virtual_size)   # SizeOfRawData
    struct.pack_into("<I", data, pe + 24 + 64, 0)               # CheckSum
    del data[raw_offset + virtual_size:]
    open(path, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1])
