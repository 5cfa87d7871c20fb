#!/usr/bin/env python3
"""Writes the seed of the chart-data fuzz corpus: two plots, the second naming its class by index."""
import struct
import sys


def plot(title, style, pen, color, width, selected):
    raw = title.encode("latin-1")
    return bytes([len(raw)]) + raw + struct.pack("<IiIii", style, pen, color, width, selected)


out = struct.pack("<H", 2)
out += struct.pack("<HHH", 0xFFFF, 2, 5) + b"CPlot" + plot("Woofer", 0x81, 0, 0x1E140A, 1, 2)
out += struct.pack("<H", 0x8001) + plot("Tweeter", 0x100001, 2, 0x80, 3, 5)
with open(sys.argv[1], "wb") as f:
    f.write(out)
