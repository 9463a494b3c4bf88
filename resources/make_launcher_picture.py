#!/usr/bin/env python3
"""Draws the launcher picture (launcher.png): 256 x 142, 8-bit palette.

A dusk sky with layered vector-like hills and a ringed sun, made only with the
standard library so that the picture can be remade anywhere:
    python3 resources/make_launcher_picture.py resources/launcher.png
"""
import math
import struct
import sys
import zlib

WIDTH, HEIGHT = 256, 142


def palette():
    # 0..127: sky gradient, 128..191: hills, 192..255: sun and rings.
    colours = []
    for i in range(128):
        t = i / 127.0
        colours.append((int(20 + 200 * t), int(16 + 80 * t * t), int(60 + 60 * (1 - t))))
    for i in range(64):
        t = i / 63.0
        colours.append((int(10 + 40 * t), int(14 + 50 * t), int(30 + 60 * t)))
    for i in range(64):
        t = i / 63.0
        colours.append((255, int(180 + 75 * t), int(80 + 150 * t)))
    return colours


def pixel(x, y):
    sun_x, sun_y = 176.0, 70.0
    d = math.hypot(x - sun_x, y - sun_y)
    for layer in range(3):
        ridge = 92 + layer * 16 + 10 * math.sin(x / (23.0 - layer * 5) + layer * 1.7)
        if y >= ridge:
            return 128 + min(63, 20 * (2 - layer) + int((y - ridge) / 4))
    if d < 22:
        return 192 + min(63, int(63 * (1 - d / 22)))
    if 27 < d < 29 or 34 < d < 35:
        return 230
    return min(127, int(127 * y / 100.0))


def main(path):
    rows = b"".join(b"\0" + bytes(pixel(x, y) for x in range(WIDTH)) for y in range(HEIGHT))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", b"".join(bytes(c) for c in palette()))
    png += chunk(b"IDAT", zlib.compress(rows, 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "launcher.png")
