#!/usr/bin/env python3
"""Writes the seeds of the fuzz targets: stored arrays (tests/data/fuzz/array_record) and the
store-stream readers (tests/data/fuzz/store_streams)."""
import os
import struct

out = os.path.join(os.path.dirname(__file__), "..", "data", "fuzz", "array_record")
os.makedirs(out, exist_ok=True)


def record(vt, bounds, body, marker=2):
    head = struct.pack("<HI", marker, len(bounds))
    head += struct.pack("<H", vt) if marker == 2 else struct.pack("<I", vt)
    for lo, hi in bounds:
        head += struct.pack("<ii", lo, hi)
    return head + body


def utf16(text):
    data = text.encode("utf-16-le") + b"\0\0"
    return struct.pack("<I", len(data)) + data


seeds = {
    "none.bin": struct.pack("<H", 0),
    "floats_2x3.bin": record(4, [(1, 2), (1, 3)], struct.pack("<6f", 1, 2, 3, 4, 5, 6)),
    "doubles_1d.bin": record(5, [(0, 2)], struct.pack("<3d", 0.5, -1.0, 2.25)),
    "bytes.bin": record(17, [(0, 4)], bytes([1, 2, 3, 4, 5])),
    "strings.bin": record(8, [(0, 2)], utf16("Left") + struct.pack("<I", 0) + utf16("")),
    "variants.bin": record(12, [(0, 1)],
                           struct.pack("<H6xf4x", 4, 1.5) + struct.pack("<H6xd", 5, 2.5)),
    "legacy_floats.bin": record(4, [(0, 1)], struct.pack("<2f", 7, 8), marker=1),
    "huge_bounds.bin": record(4, [(0, 0x7FFFFFFF), (0, 0x7FFFFFFF)], b""),
    "odd_string.bin": record(8, [(0, 0)], struct.pack("<I", 1) + b"A"),
    "variant_pointer.bin": record(12, [(0, 0)], struct.pack("<H6xQ", 8, 0x4141414141414141)),
}
for name, data in seeds.items():
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)

# Seeds of the store-stream readers (tests/data/fuzz/store_streams).
streams = os.path.join(os.path.dirname(__file__), "..", "data", "fuzz", "store_streams")
os.makedirs(streams, exist_ok=True)
fuzz_iid = bytes([0x2C, 0x0B, 0x1F, 0x8A, 0, 0, 0, 0x40, 0x80, 0, 0, 0, 0, 0, 0, 1])
stream_seeds = {
    "version_table.bin": struct.pack("<I", 1) + fuzz_iid + struct.pack("<I", 0x80020003),
    "root_dir.bin": struct.pack("<I", 2)
    + bytes(range(16)) + bytes(16) + fuzz_iid + struct.pack("<I", 0)
    + bytes(range(16, 32)) + bytes(range(16)) + fuzz_iid + struct.pack("<I", 1),
    "stream_string.bin": utf16("Profile 1"),
    "child_reference.bin": struct.pack("<H", 1) + bytes(range(16)) + struct.pack("<I", 3),
}
for name, data in stream_seeds.items():
    with open(os.path.join(streams, name), "wb") as f:
        f.write(data)
