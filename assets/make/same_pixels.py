#!/usr/bin/python3
"""Checks that two folders of pictures hold the same pixels, file by file:
after re-encoding the pictures (another compressor, colour type or format),
`same_pixels.py OLD_FOLDER NEW_FOLDER` lists every PNG of OLD_FOLDER and its
sizes in both, and fails if any is missing from NEW_FOLDER or decodes to
other RGBA pixels. Sub-folders are compared too."""
import gzip
import os
import sys

import numpy as np
from PIL import Image


def pixels(path):
    with Image.open(path) as img:
        return np.asarray(img.convert("RGBA"))


def main(old, new):
    bad = 0
    sizes = [0, 0, 0, 0]
    for folder, _, names in sorted(os.walk(old)):
        for name in sorted(n for n in names if n.endswith(".png")):
            a = os.path.join(folder, name)
            b = os.path.join(new, os.path.relpath(a, old))
            rel = os.path.relpath(a, old)
            if not os.path.exists(b):
                print(f"{rel}: missing")
                bad += 1
                continue
            same = np.array_equal(pixels(a), pixels(b))
            bad += not same
            row = [os.path.getsize(a), os.path.getsize(b)]
            row += [len(gzip.compress(open(p, "rb").read(), 9, mtime=0)) for p in (a, b)]
            sizes = [s + r for s, r in zip(sizes, row)]
            print(f"{rel}: {'same pixels' if same else 'DIFFERENT PIXELS'}, "
                  f"{row[0]} -> {row[1]} bytes, gzipped {row[2]} -> {row[3]}")
    print(f"total: {sizes[0]} -> {sizes[1]} bytes, gzipped {sizes[2]} -> {sizes[3]}")
    return 1 if bad else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: same_pixels.py OLD_FOLDER NEW_FOLDER")
    sys.exit(main(sys.argv[1], sys.argv[2]))
