#!/usr/bin/env python3
"""Draws a tileset's picture (the .png Tiled shows) from the sprites its tiles name:
`python3 tools/levels/tileset_picture.py content/levels/reef.tsj` rewrites reef.png beside it.
Each tile's cell gets the bottom 16 x 16 pixels of its sprite (taller sprites stand on the
cell), as the game draws them. The game never reads the picture; it is only what the editor
shows, so it is redrawn whenever a tile's sprite changes (build_levels.py does it for every
tileset it writes). The output depends only on the sprites: the same sprites give the same
bytes."""
import json
import os
import re
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SPRITES = os.path.join(HERE, "..", "..", "content", "sprites")


def read_palette(path):
    colours = {}
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            ch, hexcol = line.split()[:2]
            v = hexcol.lstrip("#")
            rgba = tuple(int(v[i:i + 2], 16) for i in range(0, 6, 2)) + ((int(v[6:8], 16),) if len(v) == 8 else (255,))
            colours[ch] = rgba
    colours["."] = (0, 0, 0, 0)
    return colours


def read_sprites(folder):
    """Every sprite of the folder: name -> (width, height, rows)."""
    out = {}
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".sprite"):
            continue
        with open(os.path.join(folder, name)) as f:
            lines = f.read().split("\n")
        i = 0
        while i < len(lines):
            m = re.match(r"sprite (\S+) (\d+)x(\d+)", lines[i])
            if m:
                w, h = int(m.group(2)), int(m.group(3))
                out[m.group(1)] = (w, h, lines[i + 1:i + 1 + h])
                i += 1 + h
            else:
                i += 1
    return out


def write_png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a)."""
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def draw(tsj_path, sprites_dir=SPRITES):
    with open(tsj_path) as f:
        ts = json.load(f)
    palette = read_palette(os.path.join(sprites_dir, "palette.txt"))
    sprites = read_sprites(sprites_dir)
    tw, th, cols = ts["tilewidth"], ts["tileheight"], ts["columns"]
    width, height = ts["imagewidth"], ts["imageheight"]
    pixels = [[(0, 0, 0, 0)] * width for _ in range(height)]
    for tile in ts.get("tiles", []):
        name = next((p["value"] for p in tile.get("properties", []) if p["name"] == "sprite"), None)
        if name is None:
            continue
        if name not in sprites:
            raise ValueError(f"{tsj_path}: tile {tile['id']} names sprite {name!r}, which no file defines")
        w, h, rows = sprites[name]
        x0, y0 = (tile["id"] % cols) * tw, (tile["id"] // cols) * th
        for y in range(th):
            sy = h - th + y  # the bottom of the sprite on the bottom of the cell
            if sy < 0:
                continue
            for x in range(min(tw, w)):
                ch = rows[sy][x]
                if ch not in palette:
                    raise ValueError(f"sprite {name}: {ch!r} is not in the palette")
                pixels[y0 + y][x0 + x] = palette[ch]
    out = os.path.join(os.path.dirname(tsj_path), ts["image"])
    write_png(out, width, height, pixels)
    return out


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: tileset_picture.py TILESET.tsj ...")
    for p in sys.argv[1:]:
        print("drew", draw(p))
