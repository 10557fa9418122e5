#!/usr/bin/env python3
"""Writes the seed font files of the font-file fuzz target next to this script:
a raw glyph, an LZSS-packed glyph (literals only) and a repeated code."""
import pathlib
import struct

HEADER = b"GFNT" + bytes.fromhex("50315407E528B142AD296E73E43449C5")


def font(entries, data):
    out = HEADER + struct.pack("<II", len(entries), len(data))
    for code, adv, h, off, size, flags in entries:
        out += struct.pack("<HhhhhhIHH", code, adv, h, h - 2, 1, adv - 2, off, size, flags)
    return out + data


raw = bytes(range(0, 240, 15))  # 4 x 4 coverage
packed = b"\xff" + raw[:8] + b"\xff" + raw[8:]  # every token a literal
here = pathlib.Path(__file__).parent
(here / "raw.gfnt").write_bytes(font([(0x41, 4, 4, 0, 16, 0)], raw))
(here / "packed.gfnt").write_bytes(font([(0x82A0, 4, 4, 0, len(packed), 1)], packed))
(here / "repeated.gfnt").write_bytes(font([(0x41, 4, 4, 0, 16, 0), (0x41, 2, 2, 0, 4, 0)], raw))
