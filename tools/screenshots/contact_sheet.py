#!/usr/bin/env python3
"""Lays the same rectangle of several game screenshots side by side, enlarged, in one PNG:
  contact_sheet.py OUT.png X Y W H SCALE COLUMNS IN.png...
The game writes 8-bit RGBA PNGs; that is all this reads."""
import struct
import sys
import zlib


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, w = 8, b"", 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (path, depth, colour)
            bpp = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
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
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return rows


def write_png(path, rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in r) for r in rows)

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 9:
        sys.exit(__doc__)
    out = argv[1]
    x0, y0, cw, ch, scale, cols = (int(v) for v in argv[2:8])
    pictures = argv[8:]
    gap = 2
    nrows = (len(pictures) + cols - 1) // cols
    W, H = cols * (cw * scale + gap) - gap, nrows * (ch * scale + gap) - gap
    sheet = [[(27, 22, 38)] * W for _ in range(H)]
    for i, p in enumerate(pictures):
        img = read_png(p)
        ox, oy = (i % cols) * (cw * scale + gap), (i // cols) * (ch * scale + gap)
        for y in range(ch * scale):
            src = img[y0 + y // scale]
            row = sheet[oy + y]
            for x in range(cw * scale):
                row[ox + x] = src[x0 + x // scale]
    write_png(out, sheet)


if __name__ == "__main__":
    main(sys.argv)
