#!/usr/bin/env python3
"""Writes the seeds of the palette fuzzer into fuzz/corpus-palette: each a
palette of one format and a picture, laid out as fuzz_palette.cpp reads
them (format byte, palette length, palette, BMP)."""
import os
import runpy
import struct

here = os.path.dirname(os.path.abspath(__file__))
# The picture builder of the other seed script.
bmp = runpy.run_path(os.path.join(here, 'make-seeds.py'))['bmp']

GPL = b'GIMP Palette\nName: seed\n# comment\n  0   0   0 Black\n128   0   0\n  0 128   0\n'
PAL = b'JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n128 0 0\r\n0 128 0\r\n'
HEX = b'000000\n800000\n008000\n'


def seed(kind, palette, picture):
    return bytes([kind]) + struct.pack('<H', len(palette)) + palette + picture


SEEDS = {
    'gpl-valid.bin': seed(0, GPL, bmp(4, 2)),
    'pal-valid.bin': seed(1, PAL, bmp(6, 3)),
    'hex-valid.bin': seed(2, HEX, bmp(8, 2)),
    'bmp-valid.bin': seed(3, bmp(2, 1), bmp(10, 2, hsize=124)),
    'hex-many.bin': seed(2, HEX * 6, bmp(4, 2)),
    'gpl-bad.bin': seed(0, b'GIMP Palette\n1 2\n', bmp(4, 2)),
    'table-cut.bin': seed(2, HEX, bmp(4, 2, trunc=80)),
}

if __name__ == '__main__':
    folder = os.path.join(here, 'corpus-palette')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
