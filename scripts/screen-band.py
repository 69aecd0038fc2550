#!/usr/bin/env python3
"""Looks at a band x0,y0,x1,y1 of an xwd dump of a 32-bit screen, for the xdotool checks.

    screen-band.py hash DUMP BAND       the md5 of the band's pixels
    screen-band.py text-end DUMP BAND   the rightmost light pixel's column (-1 when none):
                                        the end of a field's text and caret
"""
import hashlib
import struct
import sys

mode, path, band = sys.argv[1:4]
d = open(path, 'rb').read()
h = struct.unpack('>25I', d[:100])
off, bpl = h[0] + h[19] * 12, h[12]  # header and colour map, bytes per line
x0, y0, x1, y1 = map(int, band.split(','))
if mode == 'hash':
    m = hashlib.md5()
    for y in range(y0, y1):
        m.update(d[off + y * bpl + 4 * x0: off + y * bpl + 4 * x1])
    print(m.hexdigest())
elif mode == 'text-end':
    end = -1
    for y in range(y0, y1):
        row = d[off + y * bpl: off + (y + 1) * bpl]
        for x in range(x0, x1):
            if sum(row[4 * x: 4 * x + 3]) > 450:
                end = max(end, x)
    print(end)
else:
    sys.exit(f'screen-band.py: unknown mode {mode}')
