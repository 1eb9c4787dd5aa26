#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the fuzzer's seed corpus into fuzz/corpus: small BMPs that reach
each path of the tool (valid files, odd width, padding, early end,
compressed and 8-bit headers, longer info headers, far offsets)."""
import os
import struct


def bmp(w, h, bits=4, comp=0, pad=0, hsize=40, off=None, trunc=None):
    rowbytes = ((abs(w) * bits + 31) // 32) * 4
    palette = bytes(64) if bits <= 4 else bytes(1024)
    data = bytearray()
    for y in range(abs(h)):
        row = bytearray((x * 5 + y * 3) & 0xFF for x in range(rowbytes))
        for i in range((abs(w) * bits + 7) // 8, rowbytes):
            row[i] = pad
        data += row
    offset = 14 + hsize + len(palette) if off is None else off
    info = struct.pack('<IiiHHIIiiII', hsize, w, h, 1, bits, comp, len(data),
                       2835, 2835, 16 if bits == 4 else 0, 0)
    body = info + bytes(hsize - 40) + palette + data
    out = b'BM' + struct.pack('<IHHI', 14 + len(body), 0, 0, offset) + body
    return out if trunc is None else out[:trunc]


SEEDS = {
    'valid-4x2.bmp': bmp(4, 2),
    'valid-24x1.bmp': bmp(24, 1),
    'valid-22x3.bmp': bmp(22, 3),
    'valid-2x5.bmp': bmp(2, 5),
    'valid-40x20.bmp': bmp(40, 20),
    'valid-0x3.bmp': bmp(0, 3),
    'odd-width-7x2.bmp': bmp(7, 2),
    'nonzero-padding-6x3.bmp': bmp(6, 3, pad=0xA5),
    'truncated-20x4.bmp': bmp(20, 4, trunc=100),
    'rle4-8x2.bmp': bmp(8, 2, comp=2),
    'rle8-8x2.bmp': bmp(8, 2, bits=8, comp=1),
    'eight-bit-8x2.bmp': bmp(8, 2, bits=8),
    'header-124-10x2.bmp': bmp(10, 2, hsize=124),
    'header-108-10x2.bmp': bmp(10, 2, hsize=108),
    'offset-far-4x2.bmp': bmp(4, 2, off=0xFFFFFF00),
    'top-down-4x2.bmp': bmp(4, -2),
    'short-20-bytes.bmp': bmp(4, 2, trunc=20),
}

if __name__ == '__main__':
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'corpus')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
