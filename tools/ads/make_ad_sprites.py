#!/usr/bin/env python3
"""Draws the house ads' pictures (content/sprites/ads.sprite) from the game's own sprites:
little scenes of the hero, the reef and its coins, a few frames each. Deterministic: running
it again writes the same file."""
import os

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SPRITES = os.path.join(ROOT, "content", "sprites")


def load_sprites():
    sprites = {}
    for name in sorted(os.listdir(SPRITES)):
        if not name.endswith(".sprite") or name == "ads.sprite":
            continue
        lines = open(os.path.join(SPRITES, name)).read().split("\n")
        i = 0
        while i < len(lines):
            parts = lines[i].split()
            if parts[:1] == ["sprite"]:
                w, h = map(int, parts[2].split("x"))
                sprites[parts[1]] = lines[i + 1:i + 1 + h]
                i += 1 + h
            else:
                i += 1
    return sprites


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.rows = [[fill] * w for _ in range(h)]

    def band(self, y0, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            self.rows[y] = [c] * self.w

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.rows[y][x] = c

    def put(self, art, x, y, flip=False):
        """Draws `art` (rows of palette characters) with its top-left corner at x, y."""
        for dy, row in enumerate(art):
            cells = row[::-1] if flip else row
            for dx, c in enumerate(cells):
                if c != "." and 0 <= x + dx < self.w and 0 <= y + dy < self.h:
                    self.rows[y + dy][x + dx] = c

    def text(self):
        return ["".join(r) for r in self.rows]


def reef(s, frame):
    """The hero runs along the reef towards a crab, coins overhead."""
    c = Canvas(96, 54, "n")
    c.band(0, 10, "n")
    c.band(10, 22, "b")
    c.band(22, 40, "B")
    c.put(s["bg-kelp-far"][30:54], 0, 18)
    for x in (6, 70):
        c.put(s["deco-kelp"][14:48], x, 10)
    c.band(44, 54, "y")
    c.put(s["bg-floor"], 0, 42)
    c.put(s["bg-floor"], 64, 42)
    c.put(s["deco-rock"], 74, 30)
    hero = ["hero-run-1", "hero-run-3", "hero-jump-0"][frame]
    c.put(s[hero], 22 + 4 * frame, 20 - (6 if frame == 2 else 0))
    c.put(s["crab-walk-%d" % (frame % 4)], 60, 32)
    for i, x in enumerate((34, 46, 58)):
        c.put(s["coin-%d" % ((frame * 2 + i) % 6)], x, 6 + (i % 2) * 3)
    return c.text()


def treasure(s, frame):
    """A pile of coins and a heart that sparkle: the rewards of the claim."""
    c = Canvas(96, 54, "K")
    c.band(0, 18, "n")
    c.band(18, 36, "K")
    c.band(36, 54, "d")
    c.rect(30, 34, 66, 48, "m")
    c.rect(30, 34, 66, 36, "r")
    for i, x in enumerate(range(26, 70, 8)):
        c.put(s["coin-%d" % ((frame + i) % 6)], x, 26 - (i % 3) * 4)
    c.put(s["heart"], 43, 8 - frame)
    c.put(s["spark-%d" % (frame % 2)], 16, 10 + frame * 3)
    c.put(s["spark-%d" % ((frame + 1) % 2)], 72, 16 - frame * 2)
    c.put(s["hero-finish-%d" % (frame % 2)], 4, 30)
    return c.text()


def strip(s, frame):
    """The banner's small picture: the hero and a coin."""
    c = Canvas(40, 24, "b")
    c.band(18, 24, "y")
    c.put(s["hero-idle-%d" % frame], 4, 0)
    c.put(s["coin-%d" % (frame * 3)], 24, 6)
    return c.text()


def main():
    s = load_sprites()
    blocks = ["# House ads, drawn by tools/ads/make_ad_sprites.py from the game's sprites: do not edit."]
    for name, draw, frames in (("ad-reef", reef, 3), ("ad-treasure", treasure, 3), ("ad-strip", strip, 2)):
        for f in range(frames):
            rows = draw(s, f)
            blocks.append("sprite %s-%d %dx%d\n%s" % (name, f, len(rows[0]), len(rows), "\n".join(rows)))
    with open(os.path.join(SPRITES, "ads.sprite"), "w") as out:
        out.write("\n\n".join(blocks) + "\n")


if __name__ == "__main__":
    main()
