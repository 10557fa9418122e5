#!/usr/bin/env python3
"""Writes the seed pictures of the PNG fuzz target next to this script: true colour with
alpha and every kind of text chunk, 16-bit grey interlaced, and a 4-bit palette with
transparency."""
import pathlib
import struct
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def rows(width, height, channels, depth, pixel):
    """Filtered rows (filter 0 and 1 in turn) of packed samples."""
    out = b""
    for y in range(height):
        bits = "".join(format(pixel(x, y, c), f"0{depth}b") for x in range(width) for c in range(channels))
        bits += "0" * (-len(bits) % 8)
        row = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
        if y % 2:
            step = max(1, channels * depth // 8)
            row = bytes((row[i] - (row[i - step] if i >= step else 0)) & 0xFF for i in range(len(row)))
            out += b"\x01" + row
        else:
            out += b"\x00" + row
    return out


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def interlaced(width, height, channels, depth, pixel):
    out = b""
    for x0, y0, dx, dy in ADAM7:
        w = len(range(x0, width, dx))
        h = len(range(y0, height, dy))
        if w and h:
            out += rows(w, h, channels, depth, lambda x, y, c: pixel(x0 + x * dx, y0 + y * dy, c))
    return out


def png(width, height, depth, colour, channels, pixel, extra=b"", interlace=0):
    head = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace)
    data = (interlaced if interlace else rows)(width, height, channels, depth, pixel)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + extra + chunk(b"IDAT", zlib.compress(data, 9)) +
            chunk(b"IEND", b""))


texts = (chunk(b"tEXt", b"info\x00x=1") + chunk(b"zTXt", b"note\x00\x00" + zlib.compress(b"packed text")) +
         chunk(b"iTXt", b"title\x00\x00\x00en\x00Title\x00words"))
here = pathlib.Path(__file__).parent
(here / "rgba_text.png").write_bytes(
    png(5, 3, 8, 6, 4, lambda x, y, c: (x * 50 + y * 20 + c * 60) % 256, texts))
(here / "grey16_interlaced.png").write_bytes(
    png(9, 9, 16, 0, 1, lambda x, y, c: (x * 7000 + y * 300) % 65536, interlace=1))
palette = chunk(b"PLTE", bytes([1, 2, 3, 200, 100, 50, 9, 9, 9])) + chunk(b"tRNS", bytes([7, 255]))
(here / "palette4_trns.png").write_bytes(png(6, 4, 4, 3, 1, lambda x, y, c: (x + y) % 3, palette))
