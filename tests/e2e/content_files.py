"""Files of the kinds vexapack packs, for tests that need their size rather than their content.

    transform_file(path, size=0, class_byte=0x82) -> Path: a compound file whose root storage has the
        class {000C10xx-0000-0000-C000-000000000046} (0x82 a transform, 0x86 a patch), grown with random
        bytes to `size`. Wine cannot make real transforms, and its msiexec ignores these.
    padded_package(product, path, size) -> Path: a copy of a test product's MSI, grown with random bytes
        to `size`; Windows Installer libraries read only what the file's headers describe.
"""

import os
import shutil
import struct


def _grow(path, size: int):
    missing = size - path.stat().st_size
    with open(path, "ab") as out:
        while missing > 0:
            chunk = os.urandom(min(missing, 16 << 20))
            out.write(chunk)
            missing -= len(chunk)


def transform_file(path, size: int = 0, class_byte: int = 0x82):
    header = bytearray(512)
    header[0:8] = bytes.fromhex("D0CF11E0A1B11AE1")
    struct.pack_into("<HHHHH", header, 24, 0x3E, 3, 0xFFFE, 9, 6)
    struct.pack_into("<I", header, 48, 0)                  # the directory: sector 0
    struct.pack_into("<I", header, 56, 4096)
    struct.pack_into("<II", header, 60, 0xFFFFFFFE, 0)
    struct.pack_into("<I", header, 68, 0xFFFFFFFE)
    header[76:512] = b"\xFF" * 436
    root = bytearray(512)
    name = "Root Entry".encode("utf-16-le")
    root[0:len(name)] = name
    struct.pack_into("<HBB", root, 64, len(name) + 2, 5, 1)
    struct.pack_into("<III", root, 68, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    root[80:96] = bytes([class_byte, 0x10, 0x0C, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46])
    struct.pack_into("<I", root, 116, 0xFFFFFFFE)
    path.write_bytes(bytes(header + root))
    _grow(path, size)
    return path


def padded_package(product, path, size: int):
    shutil.copyfile(product.path, path)
    _grow(path, size)
    return path
