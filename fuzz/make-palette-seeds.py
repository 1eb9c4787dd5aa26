#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seeds of the palette fuzzer into fuzz/corpus-palette: each a
palette of one format and a picture, laid out as fuzz_palette.cpp reads
them (format byte, mode byte, palette length, palette, picture). Besides
hand-built BMPs, the pictures of ImageMagick's encoders (PNG of several
kinds, OS/2 and RLE BMPs), when it is installed."""
import os
import runpy
import shutil
import struct
import subprocess
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
# The picture builder of the other seed script.
bmp = runpy.run_path(os.path.join(here, 'make-seeds.py'))['bmp']

GPL = b'GIMP Palette\nName: seed\n# comment\n  0   0   0 Black\n128   0   0\n  0 128   0\n'
PAL = b'JASC-PAL\r\n0100\r\n3\r\n0 0 0\r\n128 0 0\r\n0 128 0\r\n'
HEX = b'000000\n800000\n008000\n'
# As palette sites publish them: comments, # before the digits, CR LF.
HEX_SITE = b'; seed\r\n#000000\r\n\r\n#800000\r\n008000\r\n'


# Format byte: the palette's format in the low two bits; make's entries
# (less one) in bits 2-5 and its format in bits 6-7.
def kind(palette_format, entries=16, make_format=0):
    return palette_format | (entries - 1) << 2 | make_format << 6


# Mode byte: remap's mode in the low two bits (exact, nearest, dither), the
# transparent index above them (16 and over: none).
EXACT, NEAREST, DITHER = 0 | 16 << 2, 1 | 16 << 2, 2 | 16 << 2


def seed(kind, palette, picture, mode=EXACT):
    return bytes([kind, mode]) + struct.pack('<H', len(palette)) + palette + picture


def encoded(output, *options):
    """A small drawing in ImageMagick's encoding `output` (PNG8:x.png ...)."""
    convert = shutil.which('convert-im6.q16') or shutil.which('convert')
    if convert is None:
        return None
    with tempfile.TemporaryDirectory() as folder:
        target = output.split(':')[0] + ':' + os.path.join(folder, 'x')
        subprocess.run([convert, '-size', '6x3', 'xc:#000080', '-fill', '#FF0000', '-draw', 'point 1,1',
                        '-fill', '#FFFFFF', '-draw', 'point 4,0', *options, target], check=True)
        with open(os.path.join(folder, 'x'), 'rb') as f:
            return f.read()


SEEDS = {
    'gpl-valid.bin': seed(0, GPL, bmp(4, 2)),
    'pal-valid.bin': seed(1, PAL, bmp(6, 3)),
    'hex-valid.bin': seed(2, HEX, bmp(8, 2)),
    'bmp-valid.bin': seed(3, bmp(2, 1), bmp(10, 2, hsize=124)),
    'hex-many.bin': seed(2, HEX * 6, bmp(4, 2)),
    'gpl-bad.bin': seed(0, b'GIMP Palette\n1 2\n', bmp(4, 2)),
    'table-cut.bin': seed(2, HEX, bmp(4, 2, trunc=80)),
    'hex-nearest.bin': seed(2, HEX, bmp(8, 2), NEAREST),
    'hex-dither.bin': seed(2, HEX, bmp(8, 2), DITHER),
    'hex-site.bin': seed(2, HEX_SITE, bmp(8, 2)),
    # make: many colours onto few entries, with --like (an odd count) and a
    # transparent entry; and its command line in the palette's bytes.
    'make-like.bin': seed(kind(1, 5, 1), PAL, bmp(12, 6, bits=24), 1 | 2 << 2),
    'make-many.bin': seed(kind(0, 16, 2), GPL, bmp(24, 16, bits=24), DITHER),
    'make-words.bin': seed(kind(2, 8, 3), b'--colours 8 --keep 0=000000 --keep 7=#FFFFFF --format bgr555 '
                                          b'--transparent 3 --nearest a.png b.gpl', bmp(16, 8, bits=24), NEAREST),
}
ENCODED = {
    'png8.bin': ('PNG8:', [], NEAREST),
    'png24.bin': ('PNG24:', [], DITHER),
    'png32.bin': ('PNG32:', ['-alpha', 'set', '-fill', 'none', '-draw', 'color 0,0 point'], 0 | 3 << 2),
    'png48-interlaced.bin': ('PNG48:', ['-interlace', 'PNG'], NEAREST),
    'grey2.bin': ('PNG:', ['-colorspace', 'Gray', '-depth', '2'], EXACT),
    'os2.bin': ('BMP2:', ['-type', 'Palette'], EXACT),
    'rle8.bin': ('BMP3:', ['-type', 'Palette', '-compress', 'RLE'], DITHER),
    'bmp24.bin': ('BMP3:', ['-type', 'TrueColor'], NEAREST),
}
for name, (output, options, mode) in ENCODED.items():
    picture = encoded(output, *options)
    if picture is not None:
        SEEDS[name] = seed(2, HEX, picture, mode)

# Files named found-*.bin in the folder are inputs the fuzzer once found
# slow or wrong; they are kept as they are and not written here.
if __name__ == '__main__':
    folder = os.path.join(here, 'corpus-palette')
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)
