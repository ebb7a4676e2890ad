#!/usr/bin/env python3
"""Prints the directory of a Garmin IMG file: one line per used entry (type, part, size, blocks).
Used by make-fixtures.sh to check that the large fixture really has continuation entries.

usage: dump-directory.py FILE.img
"""
import struct
import sys

data = open(sys.argv[1], 'rb').read()
x = data[0]
header = bytes(b ^ x for b in data[:0x600])
block_size = 1 << (header[0x61] + header[0x62])
data_offset = struct.unpack_from('<I', header, 0x40C)[0]
print(f"xor {x} block size {block_size} data offset {data_offset:#x} file size {len(data)}")
pos = 0x600
while pos + 512 <= len(data) and (pos < data_offset or data_offset == 0):
    e = bytes(b ^ x for b in data[pos:pos + 512])
    if e[0] not in (0, 0xFF):
        blocks = [b for b in struct.unpack_from('<240H', e, 32) if b != 0xFFFF]
        name = e[1:9].decode('latin-1')
        typ = e[9:12].decode('latin-1')
        size = struct.unpack_from('<I', e, 12)[0]
        print(f"{pos:#07x} {name} {typ} part {e[17]} size {size} blocks {len(blocks)}")
    elif data_offset == 0:
        break
    pos += 512
