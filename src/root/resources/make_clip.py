#!/usr/bin/env python3
"""Writes the progress window's animation clip: a 32x32 RIFF AVI, 8-bit
run-length encoded frames at 6.7 frames per second, that the animation
control plays without a codec (stream handler 'RLE ').

The picture is a folder on the left, a folder on the right and a sheet of
paper that flies from one to the other in 4 frames (0.6 s). Few frames,
as each one takes some 250 bytes of a stub that must stay below 64 KiB.

    python3 make_clip.py clip.avi
"""
import math
import struct
import sys

SIZE = 32
FRAMES = 4
MICROSECONDS_PER_FRAME = 150000

# Palette index 0 is the background; the control draws the colour of the
# top-left pixel transparently.
PALETTE = [
    (192, 192, 192),   # 0 background
    (0, 0, 0),         # 1 outline
    (255, 255, 255),   # 2 paper
    (224, 192, 64),    # 3 folder
    (160, 128, 32),    # 4 folder tab
]


def blank():
    return [[0] * SIZE for _ in range(SIZE)]


def fill(pixels, left, top, width, height, colour):
    for y in range(max(0, top), min(SIZE, top + height)):
        for x in range(max(0, left), min(SIZE, left + width)):
            pixels[y][x] = colour


def folder(pixels, left):
    fill(pixels, left, 18, 4, 2, 4)
    fill(pixels, left, 20, 9, 7, 3)


def paper(pixels, left, top):
    fill(pixels, left, top, 6, 7, 1)
    fill(pixels, left + 1, top + 1, 4, 5, 2)


def frame(index):
    pixels = blank()
    folder(pixels, 1)
    folder(pixels, 22)
    t = index / (FRAMES - 1)
    left = round(2 + t * 21)
    top = round(14 - math.sin(t * math.pi) * 12)
    paper(pixels, left, top)
    return pixels


def rle8(pixels):
    """Encoded mode only: (count, colour) runs, end of line, end of bitmap.
    Rows are stored bottom-up as in every DIB."""
    out = bytearray()
    for row in reversed(pixels):
        x = 0
        while x < SIZE:
            run = 1
            while x + run < SIZE and row[x + run] == row[x] and run < 255:
                run += 1
            out += bytes((run, row[x]))
            x += run
        out += b"\x00\x00"
    out[-2:] = b"\x00\x01"
    return bytes(out)


def chunk(fourcc, data):
    pad = b"\x00" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def riff_list(kind, fourcc, data):
    return kind + struct.pack("<I", len(data) + 4) + fourcc + data


def clip():
    frames = [rle8(frame(i)) for i in range(FRAMES)]
    largest = max(len(f) for f in frames)
    colours = len(PALETTE)
    avih = struct.pack("<10I4I", MICROSECONDS_PER_FRAME, largest * 1000000 // MICROSECONDS_PER_FRAME, 0, 0x10,   # AVIF_HASINDEX
                       FRAMES, 0, 1, largest, SIZE, SIZE, 0, 0, 0, 0)
    strh = b"vids" + b"RLE " + struct.pack("<IHHIIIIIIIIhhhh", 0, 0, 0, 0,
                                           MICROSECONDS_PER_FRAME, 1000000, 0, FRAMES, largest,
                                           0xFFFFFFFF, 0, 0, 0, SIZE, SIZE)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    strf = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 1,   # BI_RLE8
                       largest, 0, 0, colours, colours) + palette
    strl = riff_list(b"LIST", b"strl", chunk(b"strh", strh) + chunk(b"strf", strf))
    hdrl = riff_list(b"LIST", b"hdrl", chunk(b"avih", avih) + strl)
    movi_data = bytearray()
    index = bytearray()
    for i, data in enumerate(frames):
        offset = len(movi_data) + 4      # from the "movi" fourcc
        flags = 0x10 if i == 0 else 0    # AVIIF_KEYFRAME
        index += b"00dc" + struct.pack("<III", flags, offset, len(data))
        movi_data += chunk(b"00dc", data)
    movi = riff_list(b"LIST", b"movi", bytes(movi_data))
    body = hdrl + movi + chunk(b"idx1", bytes(index))
    return riff_list(b"RIFF", b"AVI ", body)


if __name__ == "__main__":
    target = sys.argv[1] if len(sys.argv) > 1 else "clip.avi"
    with open(target, "wb") as f:
        f.write(clip())
