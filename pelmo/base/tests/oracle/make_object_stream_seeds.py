#!/usr/bin/env python3
"""Writes the seed inputs of the object stream fuzz target into tests/data/fuzz/object_stream.

An item stream: u32 version word, f64 timestamp, u32 name length with terminator, UTF-16LE
name, then the sample folder's content (i32 value, u16 child flag [, 16-byte id, u32 locks]).
A collection stream: u32 version word, u32 count, count x (16-byte id, u32 locks).
"""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
out = os.path.join(here, "..", "data", "fuzz", "object_stream")
os.makedirs(out, exist_ok=True)

name = "Folder".encode("utf-16-le") + b"\0\0"
seeds = {
    "item_named.bin": struct.pack("<Id I", 0x80000002, 45000.5, len(name)) + name
    + struct.pack("<iH", 7, 0),
    "item_child.bin": struct.pack("<Id I", 0x80000002, 1.0, 2) + b"\0\0"
    + struct.pack("<iH", 3, 1) + bytes(range(16)) + struct.pack("<I", 2),
    "item_no_name.bin": struct.pack("<Id I", 0x80000001, 0.0, 0) + struct.pack("<iH", 0, 0),
    "item_long_name.bin": struct.pack("<Id I", 0x80000002, 0.0, 0x7FFFFFFE) + b"ab",
    "list_two.bin": struct.pack("<II", 0x80010001, 2) + bytes(16) + struct.pack("<I", 0)
    + bytes(range(16)) + struct.pack("<I", 1),
    "list_huge_count.bin": struct.pack("<II", 0x80010001, 0xFFFFFFFF) + bytes(20),
}
for file_name, data in seeds.items():
    with open(os.path.join(out, file_name), "wb") as f:
        f.write(data)
