#!/usr/bin/env python3
"""Writes the seed pictures of the BMP fuzz target next to this script: 24-bit bottom-up,
32-bit top-down and 8-bit with a palette."""
import pathlib
import struct


def bmp(width, height, bits, pixels, palette=b""):
    stride = (bits * width + 31) // 32 * 4
    rows = b""
    for y in range(abs(height)):
        row = pixels(y)
        rows += row + b"\x00" * (stride - len(row))
    offset = 54 + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835,
                       len(palette) // 4, 0)
    return head + info + palette + rows


here = pathlib.Path(__file__).parent
(here / "rgb24.bmp").write_bytes(bmp(5, 3, 24, lambda y: bytes((x * 40 + y * 9 + c * 70) % 256
                                                                  for x in range(5) for c in range(3))))
(here / "argb32_top_down.bmp").write_bytes(bmp(3, -2, 32, lambda y: bytes((x * 80 + y * 30 + c * 50) % 256
                                                                         for x in range(3) for c in range(4))))
(here / "palette8.bmp").write_bytes(bmp(4, 2, 8, lambda y: bytes((x + y) % 3 for x in range(4)),
                                        bytes([0, 0, 0, 0, 255, 0, 0, 0, 0, 128, 255, 0])))
