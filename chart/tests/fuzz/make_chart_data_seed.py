#!/usr/bin/env python3
"""Writes the seeds of the chart-data fuzz corpus.

two_plots.bin: two plots, the second naming its class by index.
limit_and_eq.bin: a limit plot (its two levels) and an EQ plot (its plot gain).
"""
import struct
import sys


def plot(title, style, pen, color, width, selected):
    raw = title.encode("latin-1")
    return bytes([len(raw)]) + raw + struct.pack("<IiIii", style, pen, color, width, selected)


out = struct.pack("<H", 2)
out += struct.pack("<HHH", 0xFFFF, 2, 5) + b"CPlot" + plot("Woofer", 0x81, 0, 0x1E140A, 1, 2)
out += struct.pack("<H", 0x8001) + plot("Tweeter", 0x100001, 2, 0x80, 3, 5)
folder = sys.argv[1]
with open(folder + "/two_plots.bin", "wb") as f:
    f.write(out)

editable = struct.pack("<H", 2)
editable += struct.pack("<HHH", 0xFFFF, 2, 10) + b"CLimitPlot" + plot("Limits", 0xF00A3, 0, 0xFF, 1, 2)
editable += struct.pack("<ff", 20.0, -6.0)
editable += struct.pack("<HHH", 0xFFFF, 2, 7) + b"CEqPlot" + plot("EQ", 0x83, 0, 0xFF00, 1, 2)
editable += struct.pack("<f", -1.5)
with open(folder + "/limit_and_eq.bin", "wb") as f:
    f.write(editable)
