#!/usr/bin/env python3
"""Writes the damaged compound files that the reader must refuse (tests/data/fuzz/damaged_*).

Each is the libgsf-written fixture gsf_v3.cfb (see make_gsf_fixtures.py) with one fault that the
format's validation rules name: sector numbers past the end, chains that loop or share sectors,
stream sizes that do not match their chains, directory entries that loop or point outside the
directory, bad sector shifts and counts. The intact fixtures are copied in as seeds for the
fuzz target. Needs python3-olefile only to locate the structures:

    python3 make_damaged_files.py ../data
"""
import os
import shutil
import struct
import sys

import olefile

SECTOR = 512


def layout(path):
    ole = olefile.OleFileIO(path)
    data = bytearray(open(path, "rb").read())
    fat_sectors = [struct.unpack_from("<I", data, 76 + 4 * i)[0] for i in range(ole.num_fat_sectors)]
    dir_chain = []
    s = ole.first_dir_sector
    while s < 0xFFFFFFFA:
        dir_chain.append(s)
        s = ole.fat[s]
    entries = {e.name: e for e in ole.direntries if e is not None}
    return data, ole, fat_sectors, dir_chain, entries


def sector_offset(sector):
    return (sector + 1) * SECTOR


def fat_offset(fat_sectors, index):
    return sector_offset(fat_sectors[index // 128]) + (index % 128) * 4


def entry_offset(dir_chain, sid):
    return sector_offset(dir_chain[sid * 128 // SECTOR]) + (sid * 128) % SECTOR


def put32(data, offset, value):
    struct.pack_into("<I", data, offset, value)


def chain(ole, start):
    out = []
    while start < 0xFFFFFFFA:
        out.append(start)
        start = ole.fat[start]
    return out


def damages(base):
    data, ole, fat_sectors, dirs, entries = layout(base)
    large = entries["Large"]
    edge = entries["Edge4096"]
    small = entries["Small"]
    large_chain = chain(ole, large.isectStart)

    def variant(edit):
        copy = bytearray(data)
        edit(copy)
        return copy

    def entry_field(name, field, value):
        return lambda d: put32(d, entry_offset(dirs, entries[name].sid) + field, value)

    yield "chain_loops", variant(lambda d: put32(d, fat_offset(fat_sectors, large_chain[-1]), large_chain[0]))
    yield "chain_loops_early", variant(lambda d: put32(d, fat_offset(fat_sectors, large_chain[3]), large_chain[1]))
    yield "chains_share_sectors", variant(entry_field("Edge4096", 116, large.isectStart))
    yield "sector_past_end", variant(entry_field("Large", 116, 0x00FFFFF0))
    yield "chain_link_past_end", variant(lambda d: put32(d, fat_offset(fat_sectors, large_chain[2]), 0x00FFFFF0))
    yield "chain_hits_free_sector", variant(lambda d: put32(d, fat_offset(fat_sectors, large_chain[2]), 0xFFFFFFFF))
    yield "size_longer_than_chain", variant(entry_field("Large", 120, 90000))
    yield "size_shorter_than_chain", variant(entry_field("Large", 120, 5000))
    yield "mini_size_longer_than_chain", variant(entry_field("Small", 120, 1000))
    yield "mini_sector_outside_mini_stream", variant(entry_field("Small", 116, 5000))
    yield "mini_chains_share", variant(entry_field("Edge4095", 116, small.isectStart))
    yield "mini_stream_size_past_chain", variant(entry_field("Root Entry", 120, 64 * 1000))
    yield "directory_loops_to_itself", variant(entry_field("Large", 72, entries["Large"].sid))
    yield "directory_loops_to_root_child", variant(entry_field("ROOTDIR-V100", 72, entries["Root Entry"].sid_child))
    yield "directory_points_outside", variant(entry_field("Large", 68, 1000))
    yield "directory_points_at_root", variant(entry_field("Large", 68, 0))
    yield "directory_chain_loops", variant(lambda d: put32(d, fat_offset(fat_sectors, dirs[-1]), dirs[0]))
    yield "root_entry_not_root", variant(lambda d: d.__setitem__(entry_offset(dirs, 0) + 66, 2))
    yield "entry_type_unknown", variant(lambda d: d.__setitem__(entry_offset(dirs, entries["Small"].sid) + 66, 9))
    yield "name_length_too_long", variant(lambda d: struct.pack_into("<H", d, entry_offset(dirs, entries["Small"].sid) + 64, 100))
    yield "sector_shift_bad", variant(lambda d: struct.pack_into("<H", d, 30, 10))
    yield "sector_shift_huge", variant(lambda d: struct.pack_into("<H", d, 30, 40))
    yield "mini_sector_shift_bad", variant(lambda d: struct.pack_into("<H", d, 32, 7))
    yield "byte_order_bad", variant(lambda d: struct.pack_into("<H", d, 28, 0xFEFF))
    yield "fat_count_huge", variant(lambda d: put32(d, 44, 0x7FFFFFFF))
    yield "fat_count_past_listed_sectors", variant(lambda d: put32(d, 44, 60))
    yield "fat_sector_past_end", variant(lambda d: put32(d, 76, 0x00FFFFF0))
    yield "mini_fat_count_wrong", variant(lambda d: put32(d, 64, 7))
    yield "mini_fat_start_past_end", variant(lambda d: put32(d, 60, 0x00FFFFF0))
    yield "directory_start_past_end", variant(lambda d: put32(d, 48, 0x00FFFFF0))
    yield "directory_start_free", variant(lambda d: put32(d, 48, 0xFFFFFFFF))
    yield "truncated_half", bytearray(data[: len(data) // 2])
    yield "truncated_header", bytearray(data[:300])


def main():
    out = os.path.join(sys.argv[1] if len(sys.argv) > 1 else ".", "fuzz")
    here = os.path.dirname(os.path.abspath(__file__))
    data_dir = os.path.join(here, "..", "data")
    os.makedirs(out, exist_ok=True)
    for name, content in damages(os.path.join(data_dir, "gsf_v3.cfb")):
        with open(os.path.join(out, "damaged_%s.cfb" % name), "wb") as f:
            f.write(content)
    for seed in ("gsf_v3.cfb", "gsf_v4.cfb"):
        shutil.copyfile(os.path.join(data_dir, seed), os.path.join(out, "seed_" + seed))


if __name__ == "__main__":
    main()
