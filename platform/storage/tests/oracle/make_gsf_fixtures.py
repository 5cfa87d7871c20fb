#!/usr/bin/env python3
"""Writes the compound files that the storage tests read as written by another implementation.

The files come from libgsf's OLE writer (Debian packages gir1.2-gsf-1 and python3-gi), so that
the reader is checked against a writer that is not ours. Run once; the tests read the committed
files and need neither package:

    python3 make_gsf_fixtures.py ../data

Every stream holds pattern(size, seed): byte i is (i * 31 + seed) & 0xFF.
"""
import os
import sys

import gi

gi.require_version("Gsf", "1")
from gi.repository import Gsf  # noqa: E402

STREAMS = [
    ("ROOT", 1, 1),
    ("Small", 100, 2),
    ("Edge4095", 4095, 3),
    ("Edge4096", 4096, 4),
    ("Large", 20000, 5),
    ("ROOTDIR-V100", 0, 6),
]
INNER = ("Inner", 300, 7)


def pattern(size, seed):
    return bytes((i * 31 + seed) & 0xFF for i in range(size))


def write(path, big_block, small_block):
    sink = Gsf.OutputStdio.new(path)
    ole = Gsf.OutfileMSOle.new_full(sink, big_block, small_block)
    for name, size, seed in STREAMS:
        child = ole.new_child(name, False)
        if size:
            child.write(pattern(size, seed))
        child.close()
    storage = ole.new_child("Sub", True)
    name, size, seed = INNER
    child = storage.new_child(name, False)
    child.write(pattern(size, seed))
    child.close()
    storage.close()
    ole.close()



def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "."
    write(os.path.join(out, "gsf_v3.cfb"), 512, 64)
    write(os.path.join(out, "gsf_v4.cfb"), 4096, 64)


if __name__ == "__main__":
    main()
