#!/usr/bin/env python3
"""Draws the bosses' text-art sprites (content/sprites/bosses.sprite) from a few shapes: run
`python3 tools/sprites/boss_sprites.py` from the repository. Shapes are filled with palette
characters and outlined in ink; each frame is a variation of its boss's drawing."""
import math
import os


class Pic:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.g = [["."] * w for _ in range(h)]

    def set(self, x, y, c):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < self.w and 0 <= y < self.h:
            self.g[self.h - 1 - y][x] = c  # y counts up from the bottom

    def get(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.g[self.h - 1 - y][x]
        return "."

    def ellipse(self, cx, cy, rx, ry, c, shade=None, light=None):
        for y in range(self.h):
            for x in range(self.w):
                dx, dy = (x + 0.5 - cx) / rx, (y + 0.5 - cy) / ry
                d = dx * dx + dy * dy
                if d <= 1:
                    ch = c
                    if shade and dy < -0.45:
                        ch = shade
                    if light and dy > 0.35 and dx < 0.1 and d < 0.7:
                        ch = light
                    self.set(x, y, ch)

    def rect(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for i in range(n + 1):
            t = i / n
            x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            for k in range(width):
                self.set(x, y + k, c)

    def outline(self):
        """Ink around every drawn pixel (4 neighbours)."""
        add = []
        for y in range(self.h):
            for x in range(self.w):
                if self.get(x, y) != ".":
                    continue
                if any(self.get(x + dx, y + dy) not in ".k" for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1))):
                    add.append((x, y))
        for x, y in add:
            self.set(x, y, "k")

    def swap(self, table):
        for row in self.g:
            for i, c in enumerate(row):
                row[i] = table.get(c, c)

    def flip_v(self):
        self.g.reverse()

    def text(self, name, pivot):
        head = f"sprite {name} {self.w}x{self.h}" + (f" pivot {pivot}" if pivot else "")
        return head + "\n" + "\n".join("".join(r) for r in self.g) + "\n"


HURT = {"R": "P", "p": "w", "o": "Y", "O": "w", "s": "S", "S": "z", "z": "w", "K": "v", "n": "v",
        "q": "Z", "Z": "Y", "m": "y"}
DEAD = {"R": "m", "p": "r", "o": "s", "O": "S", "Z": "S", "q": "s", "w": "z", "T": "S", "b": "s",
        "B": "S"}


# --- the giant crab: 48 x 30, facing left, pivot at its feet --------------------------------------
def crab(step=0, claw=0):
    """step: leg phase 0..3; claw: 0 resting, 1 raised, 2 slammed down."""
    p = Pic(48, 30)
    # legs: three a side, bent, alternating
    for i, x in enumerate((12, 17, 22)):
        lift = 1 if (i + step) % 2 == 0 else 0
        p.line(x, 9, x - 5, 4 + lift, "R", 2)
        p.line(x - 5, 4 + lift, x - 6, 0 + lift, "R", 1)
    for i, x in enumerate((26, 31, 36)):
        lift = 1 if (i + step) % 2 == 1 else 0
        p.line(x, 9, x + 5, 4 + lift, "R", 2)
        p.line(x + 5, 4 + lift, x + 6, 0 + lift, "R", 1)
    # the shell
    p.ellipse(24, 12, 15, 7.5, "R", shade="m", light="p")
    for x in range(14, 35, 5):
        p.set(x, 17, "p")
    # eyes on stalks
    for ex in (19, 28):
        p.line(ex, 18, ex, 21, "R")
        p.ellipse(ex, 22.5, 2, 2, "w")
        p.set(ex - 1 if ex < 24 else ex, 22, "k")
    # claws: the big one in front (left), the smaller behind (right)
    cy = {0: 14, 1: 23, 2: 7}[claw]
    cx = {0: 5, 1: 7, 2: 4}[claw]
    p.line(12, 12, cx + 3, cy, "R", 2)
    p.ellipse(cx, cy + 1, 5, 4, "R", shade="m", light="p")
    p.rect(int(cx) - 5, int(cy) + 1, int(cx) - 1, int(cy) + 1, ".")  # the pincer's gap
    p.ellipse(42, 15, 3.5, 3, "R", shade="m", light="p")
    p.line(36, 12, 40, 14, "R", 2)
    p.outline()
    return p


# --- the vent golem: 40 x 48, facing left, pivot at its feet --------------------------------------
def golem(arm=0, glow=0):
    """arm: 0 down, 1 drawn back with a rock, 2 thrown forward."""
    p = Pic(40, 48)
    hot = "O" if glow else "o"
    # legs
    p.rect(12, 0, 17, 9, "s")
    p.rect(22, 0, 27, 9, "s")
    # body
    p.ellipse(20, 20, 12, 12, "S", shade="s", light="z")
    # cracks of lava
    p.line(14, 26, 19, 20, hot)
    p.line(19, 20, 16, 13, hot)
    p.line(24, 24, 27, 17, hot)
    p.set(20, 20, "Z")
    # head
    p.ellipse(18, 35, 7, 6, "S", shade="s", light="z")
    p.rect(13, 35, 16, 36, "Z")  # the glowing eye slit
    p.set(12, 35, hot)
    p.ellipse(22, 41, 3, 2, "s")  # a vent on the head
    p.set(22, 43, hot)
    # arms
    if arm == 0:
        p.line(9, 24, 5, 12, "s", 3)
        p.line(31, 24, 34, 12, "s", 3)
    elif arm == 1:
        p.line(31, 26, 35, 36, "s", 3)
        p.ellipse(36, 40, 3.5, 3.5, "o", light="Z")
        p.line(9, 24, 5, 14, "s", 3)
    else:
        p.line(9, 26, 1, 30, "s", 3)
        p.line(31, 24, 34, 14, "s", 3)
    p.outline()
    return p


# --- the storm gull: 48 x 32, facing left, centred -------------------------------------------------
def gull(wing=0, dive=False):
    """wing: 0 up, 1 level, 2 down."""
    p = Pic(48, 32)
    if dive:
        p.ellipse(24, 16, 14, 6, "w", shade="z")
        p.line(30, 19, 44, 24, "z", 3)
        p.line(30, 19, 42, 22, "K", 1)
    else:
        tip = {0: 30, 1: 18, 2: 5}[wing]
        p.line(22, 18, 14, (tip + 18) / 2, "z", 4)
        p.line(14, (tip + 18) / 2, 6, tip, "z", 3)
        p.line(9, tip + 1, 5, tip, "K", 2)
        p.ellipse(24, 15, 12, 6, "w", shade="z")
        p.line(28, 18, 36, (tip + 18) / 2, "z", 4)
        p.line(36, (tip + 18) / 2, 43, tip, "z", 3)
        p.line(40, tip + 1, 44, tip, "K", 2)
    # tail
    p.line(35, 15, 42, 13, "z", 3)
    p.line(41, 13, 44, 12, "K", 2)
    # head and beak
    p.ellipse(12, 18, 5, 4.5, "w")
    p.line(7, 17, 2, 16, "Z", 2)
    p.set(2, 15, "q")
    p.set(11, 19, "k")
    p.set(12, 21, "K")
    # storm crest
    p.line(13, 22, 16, 25, "b", 1)
    p.line(15, 22, 18, 24, "B", 1)
    p.outline()
    return p


def stone(k=0):
    p = Pic(10, 10)
    p.ellipse(5, 5, 4, 4, "o", shade="R", light="O")
    p.set(4 + k, 6, "Z")
    p.set(6 - k, 3, "Z")
    p.outline()
    return p


def gate(rows):
    """The arena's gate: an iron-bound portcullis of driftwood, `rows` tiles high."""
    p = Pic(24, rows * 16)
    for x in (3, 8, 13, 18):
        p.rect(x, 0, x + 2, p.h - 1, "r")
        p.rect(x + 2, 0, x + 2, p.h - 1, "m")
        for y in range(2, p.h, 6):
            p.set(x + 1, y, "d")
    for y in range(4, p.h, 14):
        p.rect(1, y, 22, y + 2, "s")
        p.rect(1, y + 2, 22, y + 2, "S")
    for x in (4, 9, 14, 19):
        p.set(x, 0, "S")
    p.outline()
    return p


def dead(pic):
    pic.swap(DEAD)
    return pic


def hurt(pic):
    pic.swap(HURT)
    return pic


def main():
    out = ["# The bosses, drawn by tools/sprites/boss_sprites.py (do not edit by hand: run it).",
           "# They face left at a positive x scale; walkers and the golem stand on their pivot.", ""]

    def add(name, pic, pivot=None):
        out.append(pic.text(name, pivot))

    for i in range(4):
        add(f"boss-crab-walk-{i}", crab(step=i), "24,0")
    add("boss-crab-attack-0", crab(claw=1), "24,0")
    add("boss-crab-attack-1", crab(claw=2), "24,0")
    add("boss-crab-hurt", hurt(crab()), "24,0")
    d = dead(crab())
    d.flip_v()
    add("boss-crab-dead", d, "24,0")
    add("boss-golem-idle-0", golem(), "20,0")
    add("boss-golem-idle-1", golem(glow=1), "20,0")
    add("boss-golem-throw-0", golem(arm=1, glow=1), "20,0")
    add("boss-golem-throw-1", golem(arm=2, glow=1), "20,0")
    add("boss-golem-dead", dead(golem()), "20,0")
    for i in range(3):
        add(f"boss-gull-fly-{i}", gull(wing=(0, 1, 2)[i]))
    add("boss-gull-dive", gull(dive=True))
    d = dead(gull(wing=1))
    d.flip_v()
    add("boss-gull-dead", d)
    for rows in (3, 4):
        add(f"arena-gate-{rows}", gate(rows), "12,0")
    add("boss-stone-0", stone(0))
    add("boss-stone-1", stone(1))
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "..", "content", "sprites", "bosses.sprite")
    with open(path, "w") as f:
        f.write("\n".join(out))
    print("wrote", os.path.normpath(path))


if __name__ == "__main__":
    main()
