#!/usr/bin/env python3
"""Writes the launcher's default icon: a 16x16 and a 32x32 image, 16 colours
each (4 bits per pixel, which every Windows since 95 draws), so the icon
costs the stub about 1 KiB.

The picture is a closed box with a blue arrow pointing down into it: the
product arrives and goes into place. Authors replace it with their own
(the Icon key of vexapack).

    python3 make_icon.py setup.ico
"""
import struct
import sys

# The standard 16-colour palette, so the picture looks the same on a
# 16-colour display; index 0 is the transparent background (AND mask set).
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
TRANSPARENT, OUTLINE, BOX, BOX_SIDE, ARROW, ARROW_LIGHT = 0, 0, 11, 3, 12, 14


def picture(size):
    """Rows top to bottom of palette indices; None is transparent."""
    pixels = [[None] * size for _ in range(size)]
    unit = size / 16

    def fill(left, top, right, bottom, colour):
        for y in range(round(top * unit), round(bottom * unit)):
            for x in range(round(left * unit), round(right * unit)):
                if 0 <= x < size and 0 <= y < size:
                    pixels[y][x] = colour

    # The box: outline, front face, darker lid line.
    fill(1, 7, 15, 16, OUTLINE)
    fill(2, 8, 14, 15, BOX)
    fill(2, 8, 14, 9.5, BOX_SIDE)
    # The arrow: a shaft and a head pointing down into the box.
    fill(6, 0, 10, 6, OUTLINE)
    fill(7, 0, 9, 6, ARROW)
    for row in range(5):
        fill(3 + row, 5 + row, 13 - row, 6 + row, OUTLINE)
        fill(4 + row, 5 + row, 12 - row, 6 + row, ARROW if row < 4 else OUTLINE)
    fill(7, 0, 7.5 if size > 16 else 7, 6, ARROW_LIGHT)
    return pixels


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4


def image(size):
    pixels = picture(size)
    xor = bytearray()
    mask = bytearray()
    for row in reversed(pixels):   # bottom-up
        line = bytearray(row_bytes(4 * size))
        bits = bytearray(row_bytes(size))
        for x, colour in enumerate(row):
            index = TRANSPARENT if colour is None else colour
            line[x // 2] |= index << (0 if x % 2 else 4)
            if colour is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 4, 0, len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def main(path):
    images = [image(size) for size in (16, 32)]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, data in zip((16, 32), images):
        entries += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open(path, "wb") as out:
        out.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
