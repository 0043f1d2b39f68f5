#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# mkicon.py IN.rix OUT.png K -- the site's icon: a RIX picture mkart drew, K times as large with
# sharp pixels, as an indexed PNG (a 512-pixel icon drawn at 128 compresses to a tenth).
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xffffffff)


def main():
    if len(sys.argv) != 4 or not sys.argv[3].isdigit() or int(sys.argv[3]) < 1:
        sys.exit('usage: mkicon.py IN.rix OUT.png K')
    src, out, k = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = open(src, 'rb').read()
    if len(data) < 10 + 768 or data[:4] != b'RIX3':
        sys.exit('mkicon.py: %s is not a RIX picture' % src)
    w, h = struct.unpack('<HH', data[4:8])
    pixels = data[10 + 768:]
    if w == 0 or h == 0 or len(pixels) < w * h:
        sys.exit('mkicon.py: %s is cut short' % src)
    palette = bytes((v << 2) | (v >> 4) for v in data[10:10 + 768])
    rows = []
    for y in range(h):
        row = b''.join(bytes([p]) * k for p in pixels[y * w:(y + 1) * w])
        rows.extend([b'\0' + row] * k)
    png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w * k, h * k, 8, 3, 0, 0, 0)) +
           chunk(b'PLTE', palette) + chunk(b'IDAT', zlib.compress(b''.join(rows), 9)) + chunk(b'IEND', b''))
    open(out, 'wb').write(png)


main()
