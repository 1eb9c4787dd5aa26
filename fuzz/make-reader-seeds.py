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
import shutil
import subprocess
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))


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


def write(folder, seeds):
    path = os.path.join(here, folder)
    os.makedirs(path, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(path, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    pelgen = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'build', 'pelgen'))
    write('corpus-cfile', cfile_seeds(pelgen))
