#!/usr/bin/env python3
"""Writes the seed saves of the two save fuzz targets (save_info and save_data) beside
this script and in ../save_data: a first byte for the target (bit 0: keys the store
knows), then a save file made of the other targets' seeds: a header, the information
tree of the tree seeds, a PGX thumbnail of the picture seeds (the save_info target reads
thumbnails as PGX) and a data block. One thumbnail's size disagrees with its header."""
import pathlib
import struct

here = pathlib.Path(__file__).parent
seeds = here.parent
info = (seeds / "cdb_load" / "every_type.cdb").read_bytes()
thumbnail = (seeds / "pgx_load" / "alpha.pgx").read_bytes()  # 6 x 4


def save(width, height, data, title=b"slot"):
    header = bytearray(620)
    header[0:20] = b"SAVEDATA_Ver_2.00 \r\n"
    header[20:24] = b"fuzz"
    header[276:276 + len(title)] = title
    struct.pack_into("<I", header, 532, sum(i * b for i, b in enumerate(header[:532])) & 0xFFFFFFFF)
    struct.pack_into("<II", header, 536, 2 * len(data), len(data))
    struct.pack_into("<III", header, 608, len(info), width, height)
    return bytes(header) + info + struct.pack("<I", len(thumbnail)) + thumbnail + data


data = bytes((i * 29 + 7) & 0xFF for i in range(48))
for folder in (here, seeds / "save_data"):
    (folder / "whole.bin").write_bytes(b"\x00" + save(6, 4, data))
    (folder / "known_keys.bin").write_bytes(b"\x01" + save(6, 4, data, b"autosave"))
    (folder / "thumbnail_size_differs.bin").write_bytes(b"\x00" + save(5, 4, data))
