#!/usr/bin/env python3
"""Prints grey samples of a PNG, read with nothing but the standard library:
    pngpeek.py FILE ROW COL [ROW COL ...]
one line "ROW COL VALUE" a pixel (the full sample: 0..65535 for 16 bits).
The terrain tests check the game's reading of a terrain against it."""
import struct
import sys
import zlib


def read_grey(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('not a PNG')
    pos, idat, width, height, depth, ctype = 8, b'', 0, 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if ctype != 0 or depth not in (8, 16) or interlace:
                raise SystemExit('only plain 8- or 16-bit grey')
        elif kind == b'IDAT':
            idat += body
        elif kind == b'IEND':
            break
    bpp = depth // 8
    stride = width * bpp
    raw = zlib.decompress(idat)
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(bytes(line))
        prev = line
    return rows, depth


def main():
    rows, depth = read_grey(sys.argv[1])
    args = [int(v) for v in sys.argv[2:]]
    for r, c in zip(args[0::2], args[1::2]):
        if depth == 8:
            v = rows[r][c]
        else:
            v = rows[r][2 * c] << 8 | rows[r][2 * c + 1]
        print(r, c, v)


if __name__ == '__main__':
    main()
