#!/usr/bin/env python3
# Writes the seed corpus of the design block's fuzz target (run from this folder).
import struct

def long(v): return struct.pack('<i', v)

def block(word, items, crossovers, extras, layout=True):
    data = struct.pack('<H', word) + long(2) + long(9) + long(7)
    data += b''.join(long(0x10101 * i) for i in range(8)) + b''.join(long(i % 5) for i in range(8))
    data += long(len(items))
    for n, used in items:
        data += struct.pack('<IHH8B', n, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0)
        data += b''.join(long(0x100 * k + n) + long(k) for k in range(4)) + long(used)
    if crossovers is None:
        data += long(0)
    else:
        data += long(1) + long(crossovers) + b''.join(long(0xFF00 + k) + long(0) for k in range(crossovers))
    data += long(extras) + b''.join(long(0xAA0000 + k) + long(1) for k in range(extras))
    data += b''.join(long(v) for v in (-10, 200, 20, 20000, -180, 180, 1, 0, 1, 4))
    if layout:
        data += long(1) + long(310) + long(140) + long(30) + long(30)
    return data

with open('design_block/tri_amp.bin', 'wb') as f:
    f.write(block(0x0A0B, [(1, 3), (2, 1)], 3, 2))
with open('design_block/bi_amp.bin', 'wb') as f:
    f.write(block(0x0A0B, [(1, 2)], 2, 0))
with open('design_block/version10.bin', 'wb') as f:
    f.write(block(0x0A0A, [], None, 1, layout=False))
