#!/usr/bin/env python3
# Writes the seed corpora of the workspace library's fuzz targets (run from this folder).
import struct

def word(v): return struct.pack('<H', v)
def long(v): return struct.pack('<i', v)
def text(s): b = s.encode('latin-1'); return bytes([len(b)]) + b

def save(name, data):
    with open(name, 'wb') as f:
        f.write(data)

# Workspace files: relative, climbing and absolute records; a version 1 file; an empty path.
save('workspace_file/three_records.pqw', word(0x0305) + long(2) + long(3) + long(1) +
     text('.\\Sub\\A.pqd') + text('A') + long(0) + text('..\\Other\\B.pqd') + text('B.pqd') +
     long(0) + text('D:\\Proj\\C.pqd') + text('C') + long(0))
save('workspace_file/version1.pqw', word(0x0001) + long(0) + long(1) + text('a.pqd') + text('A') + long(0))
save('workspace_file/empty_path.pqw', word(0x0305) + long(0) + long(2) + long(0) + text('') +
     text('x') + long(2) + b'\1\2' + text('./b/c.pqd') + text('C') + long(0))

def config_block(version):
    head = {3: word(0x0203), 2: word(0x0002), 1: word(0x0001)}[version]
    body = long(5) + long(0xC0FFEE) + long(2)
    if version >= 2:
        body += long(0) + long(0)
    body += long(3) + b''.join(long(i) for i in range(14)) + b''.join(long(i % 5) for i in range(14))
    if version >= 3:
        body += long(1) + long(300) + long(120) + long(20) + long(10)
    return head + body

for v in (1, 2, 3):
    save('config_block/version%d.bin' % v, config_block(v))

def ident(kind, n):
    return struct.pack('<IHH8B', kind | (n << 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, n)

placement = struct.pack('<11i', 44, 2, 3, -32000, -32000, -4, -23, 10, 20, 810, 620)
layout = long(1) + long(250) + long(90) + long(12) + long(12)

def entry(kind, n, state):
    sub = state + long(1) + placement + layout
    return long(1) + ident(kind, n) + long(len(sub)) + sub

save('view_state/no_windows.bin', word(0x0304) + long(2) + long(1) + long(1) + long(0) +
     long(0) + long(0) + long(0))
save('view_state/design_and_configuration.bin', word(0x0304) + long(2) + long(1) + long(1) +
     long(0) + long(0) + entry(0, 1, long(2) + long(0xFF8040)) + entry(1, 2, config_block(3)))
save('view_state/version2.bin', word(0x0002) + long(1) + long(0) +
     long(1) + ident(0, 3) + long(12) + long(3) + long(0x77) + long(0))

guid = bytes.fromhex('EBCDA5093329884F9196E13F80993ABB')
item = bytes(range(1, 17))
save('exchange_block/drag.bin', guid + item)
save('exchange_block/clipboard.bin', long(1) + guid + item + bytes(16))

def signal(entries, samples):
    header = '(\n(mode binary)\n(struct real)\n(dmode stream)\n(dtype bit24)\n' + entries + ')\n'
    return header.encode() + b''.join(long(s) for s in samples)

save('signal_file/microphone.mic', signal('(vsize 3)\n(serialnum MK-4711)\n(micinvdel 37)\n'
                                          '(micscale 0.125)\n(samplerate 96000)\n',
                                          [8388608, -8388608, 4194304]))
save('signal_file/scaled.mic', signal('(vsize 2)\n(scale 0.5)\n', [8388608, 1]))
