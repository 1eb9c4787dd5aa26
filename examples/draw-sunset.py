#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws examples/sunset.bmp: a 48 by 24 picture, 4 bits per pixel, whose
palette is the standard 16-colour one (the palette paint programs give
16-colour BMPs, in the order of the terminal's 16 ANSI colours)."""
import os
import struct

PALETTE = [  # red, green, blue
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
BLACK, MAROON, GREEN, OLIVE, NAVY, PURPLE, TEAL, SILVER = range(8)
GRAY, RED, LIME, YELLOW, BLUE, FUCHSIA, AQUA, WHITE = range(8, 16)
W, H, HORIZON = 48, 24, 15


def colour(x, y):
    sun_dx, sun_dy = x - 30, (y - 12) * 2
    d2 = sun_dx * sun_dx + sun_dy * sun_dy
    if y < HORIZON:
        if d2 < 16:
            return WHITE
        if d2 < 49:
            return YELLOW
        if (x, y) in {(8, 4), (9, 3), (10, 4), (14, 6), (15, 5), (16, 6)}:
            return BLACK
        if 4 <= x <= 16 and y >= 12 - (x - 4) % 7 // 2 and y > 9:
            return GRAY if (x + y) % 3 else SILVER
        return [NAVY, NAVY, PURPLE, PURPLE, FUCHSIA, FUCHSIA, MAROON, RED, RED][min(y * 9 // HORIZON, 8)]
    if abs(x - 30) <= 6 - (y - HORIZON) // 2 and (x + y) % 2 == 0:
        return YELLOW if y < HORIZON + 4 else OLIVE
    if x < 10 and y > H - 4:
        return LIME if (x * 3 + y) % 4 == 0 else GREEN
    if (x * 7 + y * 5) % 11 == 0:
        return AQUA
    return [TEAL, BLUE, BLUE, NAVY][min((y - HORIZON) * 4 // (H - HORIZON), 3)]


def main():
    row_bytes = (W * 4 + 31) // 32 * 4
    pixels = bytearray()
    for y in reversed(range(H)):  # bottom row first
        row = bytearray(row_bytes)
        for x in range(W):
            row[x // 2] |= colour(x, y) << (4 if x % 2 == 0 else 0)
        pixels += row
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 4, 0, len(pixels), 2835, 2835, 16, 16)
    offset = 14 + len(info) + len(palette)
    header = b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sunset.bmp')
    with open(path, 'wb') as f:
        f.write(header + info + palette + pixels)


if __name__ == '__main__':
    main()
