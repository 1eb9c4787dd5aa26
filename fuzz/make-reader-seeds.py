#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seeds of the readers' fuzz targets, each laid out as its
target reads it:
  corpus-cfile        C files that pelgen (the built one, named as the first
                      argument, else build/pelgen) writes of the BMP seeds
                      in fuzz/corpus that it converts;
  corpus-palettefile  palette files of every kind (fuzz_palettefile.cpp);
  corpus-view         pixels, pictures and C files' indices to draw
                      (fuzz_view.cpp);
  corpus-buildlog     texts of pelgen in pieces (fuzz_buildlog.cpp).
Files named found-* in these folders are inputs a target once found wrong;
they are kept as they are and not written here."""
import os
import runpy
import shutil
import struct
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
# The picture builder of the BMP seeds.
seed_bmp = runpy.run_path(os.path.join(here, 'make-seeds.py'))['bmp']


def cfile_seeds(pelgen):
    seeds = {}
    with tempfile.TemporaryDirectory() as folder:
        for name in sorted(os.listdir(os.path.join(here, 'corpus'))):
            out = os.path.splitext(name)[0] + '.c'
            shutil.copy(os.path.join(here, 'corpus', name), os.path.join(folder, name))
            done = subprocess.run([pelgen, name, out], cwd=folder, stdout=subprocess.DEVNULL)
            # A refused picture leaves an empty or half-written file behind.
            if done.returncode == 0:
                with open(os.path.join(folder, out), 'rb') as f:
                    seeds[out] = f.read()
    return seeds


def picture_of(seed):
    """The picture of a seed of fuzz_palette.cpp (after its palette)."""
    with open(os.path.join(here, 'corpus-palette', seed), 'rb') as f:
        data = f.read()
    return data[4 + struct.unpack('<H', data[2:4])[0]:]


# The extensions of fuzz_palettefile.cpp, by their byte.
GPL, PAL, HEX, BMP, PNG, GPL_UPPER, HEX_MIXED, TXT = range(8)


def palette_file(extension, stem, data):
    return bytes([extension, len(stem)]) + stem + data


def palettefile_seeds():
    sixteen = b''.join(b'%d %d %d\r\n' % (i * 16, 255 - i * 16, i) for i in range(16))
    return {
        'gpl.bin': palette_file(GPL, b'art', b'GIMP Palette\nName: seed\nColumns: 4\n# comment\n'
                                b'  0   0   0 Black\n128   0   0\tRed one\n  0 128   0\n'),
        'gpl-upper.bin': palette_file(GPL_UPPER, b'ART', b'GIMP Palette\r\n255 255 255\r\n'),
        'pal.bin': palette_file(PAL, b'p', b'JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n128 0 0\r\n0 128 0\r\n'),
        'pal-16.bin': palette_file(PAL, b'p', b'JASC-PAL\r\n0100\r\n16\r\n' + sixteen + b'\r\n'),
        'hex.bin': palette_file(HEX, b'h', b'000000\n800000\n008000\n'),
        'hex-site.bin': palette_file(HEX_MIXED, b'site', b'\xEF\xBB\xBF; seed\r\n#000000\r\n\r\n#BA55D3\r\n00ff80'),
        'hex-17.bin': palette_file(HEX, b'h', b'123456\n' * 17),
        # The source's name stands in export's comment, which it must not end.
        'hex-comment-name.bin': palette_file(HEX, b'a*/b\n/*c*', b'102030\n'),
        'txt.bin': palette_file(TXT, b't', b'000000\n'),
        'bmp-4bit.bin': palette_file(BMP, b'b', seed_bmp(4, 2)),
        'bmp-8bit-256.bin': palette_file(BMP, b'b', seed_bmp(8, 2, bits=8)),
        'png8.bin': palette_file(PNG, b'p', picture_of('png8.bin')),
        'png-as-hex.bin': palette_file(HEX, b'p', picture_of('png8.bin')),
    }


# The options byte of fuzz_view.cpp: digits, 256 colours, --transparent,
# --png; and the mapping modes that its first byte carries beside what is
# shown.
TEXT, CUBE, PNG_OUT = 1, 2, 128
NO_TRANSPARENT = 16 << 2
EXACT, NEAREST, DITHER, ORDERED = 0, 1, 2, 3


def transparent(index):
    return index << 2


def view_seed(what, options, columns, body, mode=EXACT):
    return bytes([what + 3 * mode, options]) + struct.pack('<H', columns) + body


def view_pixels(width, height, colours, pixels):
    return struct.pack('<HHB', width, height, len(colours) - 1) + b''.join(bytes(c) for c in colours) + pixels


def view_palette(colours):
    return bytes([len(colours)]) + b''.join(bytes(c) for c in colours)


def view_seeds():
    four = [(200, 10, 10), (10, 200, 10), (10, 10, 200), (90, 90, 90)]
    vga = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170)]
    ramp = bytes((x * 7 + y) % 4 for y in range(24) for x in range(48))
    return {
        'pixels-6x5.bin': view_seed(0, NO_TRANSPARENT, 80, view_pixels(6, 5, four, bytes(range(30)))),
        'pixels-clear.bin': view_seed(0, CUBE | NO_TRANSPARENT, 80,
                                      view_pixels(6, 4, four, bytes([0, 0x81, 2, 0x83, 0x80, 1]))),
        'pixels-scaled.bin': view_seed(0, NO_TRANSPARENT, 20, view_pixels(48, 24, four, ramp)),
        # A picture of no rows wider than the columns.
        'pixels-200x0.bin': view_seed(0, NO_TRANSPARENT, 80, view_pixels(200, 0, four, b'')),
        'picture-own.bin': view_seed(1, NO_TRANSPARENT, 80, view_palette([]) + seed_bmp(8, 3)),
        'picture-text.bin': view_seed(1, TEXT | NO_TRANSPARENT, 80, view_palette([]) + seed_bmp(8, 3)),
        'picture-palette.bin': view_seed(1, CUBE | NO_TRANSPARENT, 4, view_palette(vga) + seed_bmp(22, 3)),
        'picture-png32.bin': view_seed(1, TEXT | transparent(3), 80, view_palette([]) + picture_of('png32.bin')),
        'picture-png24.bin': view_seed(1, NO_TRANSPARENT, 3, view_palette(vga) + picture_of('png24.bin')),
        'picture-rle8.bin': view_seed(1, TEXT | NO_TRANSPARENT, 80, view_palette([]) + picture_of('rle8.bin')),
        'cfile-4x2.bin': view_seed(2, NO_TRANSPARENT, 80, struct.pack('<HH', 2, 1) + view_palette(vga) + bytes(range(8))),
        'cfile-text.bin': view_seed(2, TEXT | NO_TRANSPARENT, 80, struct.pack('<HH', 11, 4) + view_palette(vga) + ramp),
        'picture-nearest.bin': view_seed(1, NO_TRANSPARENT, 5, view_palette(vga) + picture_of('png24.bin'), NEAREST),
        'picture-dither.bin': view_seed(1, TEXT | transparent(2), 80, view_palette(vga) + picture_of('png32.bin'), DITHER),
        'picture-ordered.bin': view_seed(1, CUBE | transparent(4), 6, view_palette(vga) + picture_of('png32.bin'), ORDERED),
        'pixels-png.bin': view_seed(0, PNG_OUT | NO_TRANSPARENT, 2, view_pixels(6, 4, four, bytes([0, 0x81, 2, 0x83, 0x80, 1]))),
        'picture-png.bin': view_seed(1, PNG_OUT | transparent(0), 1, view_palette(vga) + picture_of('png32.bin'), DITHER),
        'cfile-png.bin': view_seed(2, PNG_OUT | transparent(3), 0, struct.pack('<HH', 2, 1) + view_palette(vga) + bytes(range(8))),
    }


def piece(text, repeats=0):
    """One piece of fuzz_buildlog.cpp: repeats 0-3 stand for 1, 7, 300, 3000."""
    return b''.join(bytes([(len(part) - 1) << 2 | repeats]) + part
                    for part in (text[i:i + 64] for i in range(0, len(text), 64)))


def buildlog_seeds():
    report = (b'\nType: BM\nSize: 126\nStructure Size: 8\nWidth: 4\nHeight: 2\nBit count: 4\n'
              b'Proceeding to Convert.\n\n')
    return {
        'failure.bin': piece(report + b'Unxpectd EOF'),
        'crlf.bin': piece(report.replace(b'\n', b'\r\n') + b'Unxpectd EOF at end of line'),
        'padding.bin': piece(report) + piece(b'EOL non-zero', 1) + piece(b'\n Conversion complete'),
        # A warning cut in two by the pieces it arrives in.
        'padding-split.bin': piece(b'xEOL no') + piece(b'n-zeroEOL non-z') + piece(b'ero'),
        'padding-bytewise.bin': b''.join(piece(bytes([c])) for c in b'EOL non-zeroEOL non-zero'),
        # Over 64 KiB: the head, what is left out, and a tail that wraps.
        'long.bin': piece(b'EOL non-zero', 3) + piece(b'line\n' * 12, 2) + piece(b'the end\n'),
        'nothing.bin': b'',
    }


def write(folder, seeds):
    path = os.path.join(here, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    pelgen = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build', 'pelgen'))
    write('corpus-cfile', cfile_seeds(pelgen))
    write('corpus-palettefile', palettefile_seeds())
    write('corpus-view', view_seeds())
    write('corpus-buildlog', buildlog_seeds())
