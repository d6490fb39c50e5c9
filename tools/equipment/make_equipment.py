#!/usr/bin/env python3
"""The shop's characters, weapons and skills 2 to 10, made from the hero, the sword's slash and
the skill shot of item 1: run `python3 tools/equipment/make_equipment.py` from the repository to
rewrite

  content/sprites/characters.sprite   hero-N-* frames (the hero's frames, recoloured, with a hat)
  content/sprites/equipment.sprite    weapon-N, slash-N-0..3, skill-shot-N(-0..2)
  content/animations/character-N.json, slash-N.json, skill-shot-N.json
  content/templates/character-N.json, skill-shot-N.json

Item 1 (hero.sprite, weapons.sprite, character-1.json, skill-shot-1.json) is read, never
written. The output depends on nothing but these inputs, so running it twice changes nothing.
`--preview FILE.png` also draws every item on one sheet, four times enlarged, to look at, and
FILE-close.png: each character's standing, running and two blink frames, the weapons and the
shots, eight times enlarged."""
import argparse
import copy
import json
import os
import struct
import sys
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CONTENT = os.path.join(ROOT, "content")

# --- sprite files -------------------------------------------------------------------------------


def read_sprites(path):
    """[(name, header words after the name, rows)] in file order."""
    out = []
    lines = open(path, encoding="utf-8").read().split("\n")
    i = 0
    while i < len(lines):
        words = lines[i].split()
        if words[:1] == ["sprite"]:
            w, h = (int(v) for v in words[2].split("x"))
            out.append((words[1], words[3:], [list(r) for r in lines[i + 1:i + 1 + h]]))
            i += 1 + h
        else:
            i += 1
    return out


def sprite_block(name, rows, extra):
    h, w = len(rows), len(rows[0])
    head = " ".join(["sprite", name, "%dx%d" % (w, h)] + list(extra))
    return head + "\n" + "\n".join("".join(r) for r in rows) + "\n"


def grid(text):
    return [list(r) for r in text.strip("\n").split("\n")]


def recolour(rows, mapping):
    return [[mapping.get(c, c) for c in r] for r in rows]


# The hurt and death blinks: each colour as it shows in a flash frame (the hero's hurt-1 is
# hurt-0 through this map; the other colours are lightened alike).
FLASH = {
    "o": "P", "O": "w", "h": "w", "H": "P", "R": "p", "P": "P", "p": "p", "t": "T", "T": "w",
    "B": "T", "r": "y", "y": "Y", "Y": "w", "n": "u", "b": "v", "d": "K", "m": "K", "K": "K",
    "k": "k", "Z": "Z", "q": "Z", "u": "v", "v": "w", "s": "S", "S": "z", "z": "w", "w": "w",
    "g": "G", "G": "l", "l": "L", "L": "w",
}


def unflash_death(rows):
    """The hero's death-1 blink back in its own colours (its flash map is not one to one:
    white is hair, skin or tunic by where it is)."""
    out = []
    for y, r in enumerate(rows):
        o = []
        for x, c in enumerate(r):
            right = r[x + 1] if x + 1 < len(r) else "."
            if c == "w":
                c = "O" if y <= 5 or (y == 6 and x == 10) else ("h" if y <= 11 or x >= 13 else "T")
            elif c == "P":
                c = "P" if y == 11 else "o"
            elif c == "p":
                c = "p" if y == 9 else "R"
            elif c == "T":
                c = "B" if right == "k" else "t"
            elif c == "K":
                c = "K" if y < 20 else ("d" if x < 9 else "m")
            else:
                c = {"y": "r", "u": "n", "v": "b"}.get(c, c)
            o.append(c)
        out.append(o)
    return out


# --- characters ---------------------------------------------------------------------------------
# Each character is the hero recoloured (hero colour -> its colour: hair o/O, skin h/H, cheek p,
# scarf R/P, tunic T/t/B, belt r, buckle Z, legs n/b, boots d/m) with a hat drawn over the top of
# the head. A hat is six rows from five above the hair's widest row down to it, anchored at the
# outline pixel that starts that row; '_' clears a pixel, '.' keeps it, and a hat may start one
# column left of the anchor (`left`).
# Player values: moveSpeed, maxJumpHeight, numberOfJumpMax, maxHealth (character 1: 3, 3, 2, 3).
# None runs slower, jumps lower or has less health than character 1, so every gap and wall of
# World 1 stays in reach and the same hits are survived (tools/level_bot finishes every level
# with each of them when it keeps to character 1's pace).

CHARACTERS = [
    {
        "id": 2, "name": "Marina",  # the sailor: golden hair, white shirt, sailor cap
        "colours": {"o": "q", "O": "Z", "R": "b", "P": "B", "T": "w", "t": "z", "B": "S",
                    "r": "n"},
        "hat": """
___________
___kkkkk___
__kwwwwwk__
_kwwwwwwwk_
knnnnnnnnnk
...........""",
        "player": {"moveSpeed": 3.5, "maxJumpHeight": 3, "numberOfJumpMax": 2, "maxHealth": 3},
    },
    {
        "id": 3, "name": "Brine",  # the knight: stone helmet with a red crest, purple cape
        "colours": {"o": "s", "O": "S", "R": "u", "P": "v", "T": "z", "t": "S", "B": "s",
                    "r": "d", "n": "s", "b": "S"},
        "hat": """
_____kRk___
___kkRRkk__
__kzzzzzzk_
_kzSSSSSSSk
kzSSSSSSSSk
...........""",
        "player": {"moveSpeed": 3, "maxJumpHeight": 3, "numberOfJumpMax": 2, "maxHealth": 5},
    },
    {
        "id": 4, "name": "Coral",  # the cat: pink hair with ears, teal scarf, sandy tunic
        "colours": {"o": "p", "O": "P", "p": "R", "R": "t", "P": "T", "T": "Y", "t": "y",
                    "B": "r", "r": "m", "n": "u", "b": "v"},
        "hat": """
_k_____k___
kPk___kPk__
kPPkkkkPPk_
kpPPPPPPPk_
.kpPPPPPPPk
...........""",
        "player": {"moveSpeed": 3.4, "maxJumpHeight": 3.4, "numberOfJumpMax": 2, "maxHealth": 3},
    },
    {
        "id": 5, "name": "Reef",  # the kelp child: leafy green hair with a sprout, orange tunic
        "colours": {"o": "G", "O": "l", "R": "Z", "P": "Y", "T": "O", "t": "o", "B": "R",
                    "r": "d", "n": "d", "b": "m", "d": "g", "m": "G"},
        "hat": """
_____kk.kk_
____kLlkLLk
___kklGkkk_
__kllllllk_
.klGlGlGllk
...........""",
        "player": {"moveSpeed": 3, "maxJumpHeight": 3, "numberOfJumpMax": 3, "maxHealth": 3},
    },
    {
        "id": 6, "name": "Ember",  # the fire runner: spiky red hair, black headband and scarf
        "colours": {"o": "R", "O": "o", "R": "k", "P": "K", "T": "o", "t": "R", "B": "d",
                    "r": "k", "n": "K", "b": "s", "d": "k", "m": "K"},
        "hat": """
__k__k__k__
_kOkkOkkOk_
_kooooooook
__kRooRoook
kKKKKKKKKKk
...........""",
        "player": {"moveSpeed": 4, "maxJumpHeight": 3, "numberOfJumpMax": 2, "maxHealth": 3},
    },
    {
        "id": 7, "name": "Glim",  # the deep-sea one: lavender skin, angler lamp on the head
        "colours": {"h": "v", "H": "u", "p": "P", "o": "n", "O": "b", "R": "L", "P": "w",
                    "T": "B", "t": "b", "B": "n", "r": "u", "Z": "L", "n": "K", "b": "u",
                    "d": "k", "m": "n"},
        "hat": """
______kkkk_
_____kk.ZZk
___kkk_kkk_
__kbbbkk___
_kbbbbbbbk_
...........""",
        "player": {"moveSpeed": 3.2, "maxJumpHeight": 3.6, "numberOfJumpMax": 2, "maxHealth": 3},
    },
    {
        "id": 8, "name": "Sandy",  # the beachcomber: darker skin, straw hat, lime shirt, jeans
        "colours": {"h": "H", "H": "m", "o": "d", "O": "m", "R": "O", "P": "Y", "T": "L",
                    "t": "l", "B": "G", "n": "b", "b": "B"},
        "left": 1,
        "hat": """
_____________
____kkkkk____
___kYYYYYk___
___kRRRRRk___
kkkyyyyyyykkk
kYYYYYYYYYYYk""",
        "player": {"moveSpeed": 3.3, "maxJumpHeight": 3.2, "numberOfJumpMax": 2, "maxHealth": 4},
    },
    {
        "id": 9, "name": "Pearl",  # the princess of the reef: silver hair, gold crown, purple
        "colours": {"o": "z", "O": "w", "R": "Z", "P": "Y", "T": "v", "t": "u", "B": "K",
                    "r": "q", "n": "K", "b": "u", "d": "k", "m": "K"},
        "hat": """
___________
__k.k.k.k__
_kZkZkZkZk_
_kZZpZTZZk_
.kqqqqqqqk_
...........""",
        "player": {"moveSpeed": 3.6, "maxJumpHeight": 3.4, "numberOfJumpMax": 3, "maxHealth": 3},
    },
    {
        "id": 10, "name": "Captain",  # the pirate: tricorne, red coat, white cravat and breeches
        "colours": {"o": "K", "O": "s", "R": "w", "P": "z", "T": "p", "t": "R", "B": "d",
                    "r": "k", "n": "w", "b": "z", "d": "k", "m": "k"},
        "left": 1,
        "hat": """
_____________
_____kkk_____
__kkkKKKkkk__
_kKKKKKKKKKk_
kZZZZZZZZZZZk
.............""",
        "player": {"moveSpeed": 3.8, "maxJumpHeight": 3.5, "numberOfJumpMax": 3, "maxHealth": 4},
    },
]


def hair_anchor(rows):
    """(row, col) of the outline pixel that starts the hair's widest row, or None (lying)."""
    for y, r in enumerate(rows):
        s = "".join(r)
        for hair in ("o", "P"):
            x = s.find("k" + hair * 9 + "k")
            if x >= 0:
                return y, x
    return None


def put_hat(rows, hat, left, a):
    """The hat over `rows`, anchored at `a` (found on the frame before recolouring)."""
    if a is None:
        return rows
    rows = [list(r) for r in rows]
    ay, ax = a
    for dy, line in enumerate(grid(hat) if hat else []):
        y = ay - 5 + dy
        if y < 0 or y >= len(rows):
            continue
        for dx, c in enumerate(line):
            x = ax - left + dx
            if c == "." or x < 0 or x >= len(rows[y]):
                continue
            rows[y][x] = "." if c == "_" else c
    return rows


def make_character(hero, c):
    """hero: {frame name: rows}. Returns [(sprite name, rows)]."""
    out = []
    left = c.get("left", 0)
    for name, rows in hero.items():
        flash = name in ("hero-hurt-1", "hero-death-1")
        if name == "hero-hurt-1":
            base = hero["hero-hurt-0"]
        elif name == "hero-death-1":
            base = unflash_death(rows)
        else:
            base = rows
        r = put_hat(recolour(base, c["colours"]), c.get("hat"), left, hair_anchor(base))
        if flash:
            r = recolour(r, FLASH)
        out.append((name.replace("hero-", "hero-%d-" % c["id"], 1), r))
    return out


# --- weapons ------------------------------------------------------------------------------------
# 16 x 8, the grip at the pivot (2, 4) as the sword's.
WEAPONS = {
    2: ("the dagger", """
................
....k...........
...kqk..........
kkkkqkkkkkk.....
dmmmqSzzzzzkk...
dmmmqsSSSSSSSk..
kkkkqkkkkkkkk...
...kqk.........."""),
    3: ("the trident", """
...........kkkk.
..........kZZZZk
kkkkkkkkkkkZkkk.
mrrrrrrrrrqZZZZk
mrrrrrrrrrqZZZZk
kkkkkkkkkkkZkkk.
..........kZZZZk
...........kkkk."""),
    4: ("the axe", """
.........kkkk...
........kzzzzk..
kkkkkkkkkzSSSzk.
mrrrrrrrrkSSSzk.
mrrrrrrrrkSSSsk.
kkkkkkkkkzSSsk..
........kzsssk..
.........kkkk..."""),
    5: ("the club", """
.........kkkkk..
.......kkrrrrrk.
kkkkkkkrrrmrrrrk
mmmrrrrrrrrrrmrk
mmmrrrrrmrrrrrrk
kkkkkkkrrrrrmrrk
.......kkmrrrrk.
.........kkkkk.."""),
    6: ("the spear", """
................
...........kk...
kkkkkkkkkkkzSkk.
mrrrrrrrrrrzSSSk
mrrrrrrrrrrzsssk
kkkkkkkkkkkzskk.
...........kk...
................"""),
    7: ("the crystal blade", """
....k...........
...kTk....kk....
kkkkBkkkkkTwkk..
mrrrBwwwTTTTwwk.
mrrrBTTTTtttTTTk
kkkkBkkkkkttkk..
...kTk....kk....
....k..........."""),
    8: ("the coral blade", """
....k.....k.....
...kpk...kpk.k..
kkkkRkkkkpPkkpk.
mrrrRPPPPPPPPPPk
mrrrRppppppppPPk
kkkkRkkpkkkpkkk.
...kpk.kpk.kpk..
....k...k...k..."""),
    9: ("the golden sword", """
...kZk..........
..kZqZk.........
kkkkqkkkkkkkkkk.
qZZZqYYYYYYYYYZk
qZZZqZZZZZZZZZqq
kkkkqkkkkkkkkkkk
..kZqZk.........
...kZk.........."""),
    10: ("the flame sword", """
........o...o...
....k..oOo.oOo..
kkkkqkkkOkkkOkk.
dsssqZZZZZZZZZOk
dsssqOOOOOOOOOoo
kkkkqkkkkkkkkkkk
...kRk..........
....k..........."""),
}


# --- slashes ------------------------------------------------------------------------------------


def thicken(rows, colour):
    """One more pixel of `colour` on the inner (left) side of the arc."""
    out = [list(r) for r in rows]
    for y, r in enumerate(rows):
        for x in range(len(r) - 1):
            if r[x] == "." and r[x + 1] != "." and (x == 0 or r[x - 1] == "."):
                out[y][x] = colour
    return out


def sparkle(rows, points, colour, centre):
    out = [list(r) for r in rows]
    for x, y in points:
        for dx, dy, c in ((0, 0, centre), (1, 0, colour), (-1, 0, colour), (0, 1, colour),
                          (0, -1, colour)):
            if 0 <= y + dy < len(out) and 0 <= x + dx < len(out[0]) and out[y + dy][x + dx] == ".":
                out[y + dy][x + dx] = c
    return out


def thrust_frame(i):
    """The spear's straight jab: a streak that shoots out and fades."""
    rows = [["."] * 24 for _ in range(24)]
    length = [10, 16, 18, 12][i]
    start = [4, 4, 8, 12][i]
    for x in range(start, min(24, start + length)):
        t = x - start
        rows[11][x] = "w" if t >= length - 3 else ("z" if i < 3 else "S")
        if i < 3 and t % 2 == 0:
            rows[10][x] = "S"
            rows[12][x] = "S"
        if i == 3 and t % 3 == 0:
            rows[11][x] = "."
    if i < 3:
        tip = min(23, start + length - 1)
        for dy in (-2, -1, 1, 2):
            if tip - abs(dy) >= 0:
                rows[11 + dy][tip - abs(dy)] = "w"
    return rows


# weapon id -> how its slash is made from slash-1's four frames
SPARKS = [[(4, 4), (19, 20)], [(3, 9), (21, 4)], [(5, 18), (20, 12)], [(8, 20), (3, 6)]]


def make_slash(wid, base, i):
    if wid == 2:  # a thinner, steel flick
        return recolour(base, {"T": "z", "t": ".", "w": "w"})
    if wid == 3:  # a wave of deep water with bubbles
        return sparkle(recolour(base, {"T": "B", "t": "b", "w": "T"}), SPARKS[i], "T", ".")
    if wid == 4:  # a heavy steel cleave
        return thicken(recolour(base, {"T": "z", "t": "S", "w": "w"}), "s")
    if wid == 5:  # a thud of sand and splinters
        return thicken(recolour(base, {"T": "y", "t": "r", "w": "Y"}), "m")
    if wid == 6:
        return thrust_frame(i)
    if wid == 7:  # an icy arc with glints
        return sparkle(recolour(base, {"T": "T", "t": "B", "w": "w"}), SPARKS[i], "T", "w")
    if wid == 8:  # a coral sweep
        return thicken(recolour(base, {"T": "P", "t": "p", "w": "w"}), "R")
    if wid == 9:  # a golden arc that glitters
        return sparkle(recolour(base, {"T": "Z", "t": "q", "w": "Y"}), SPARKS[i], "Z", "w")
    if wid == 10:  # a flame arc with embers
        return sparkle(thicken(recolour(base, {"T": "O", "t": "o", "w": "Z"}), "R"), SPARKS[i],
                       "o", "Z")
    raise ValueError(wid)


# --- skill shots --------------------------------------------------------------------------------
# 10 x 10 unless given, three frames, and the still picture (the first frame) for icons.
# Speed (units/s) and Damage of each; skill 1 is 10 and 1.
SKILLS = {
    2: ("fire bubble", 11, 1),
    3: ("sea star", 13, 1),
    4: ("stone disc", 8, 2),
    5: ("kelp leaf", 12, 1),
    6: ("ink blob", 9, 2),
    7: ("ice shard", 14, 1),
    8: ("coral spike", 11, 2),
    9: ("spark", 15, 2),
    10: ("great pearl", 12, 3),
}

SKILL_FRAMES = {
    3: ["""
....kk....
....kZk...
...kZZk...
kkkkZqZkkk
kZZZqqqZZk
.kZqqqqqk.
..kZqqZk..
..kZkkZZk.
.kZk..kZk.
.kk....kk.""", """
..kk......
.kZZk...k.
.kZqZk.kZk
..kZqZkZZk
..kZqqqZk.
.kZZqqqZk.
kZZZZqZk..
.kkkZZZk..
....kZZk..
.....kk...""", """
.kk....kk.
.kZk..kZk.
..kZkkZk..
..kZqqZk..
.kZqqqqqk.
kZZZqqqZZk
kkkkZqZkkk
...kZZk...
...kZk....
....kk...."""],
    4: ["""
..kkkkkk..
.kzzzzzzk.
kzSSSSSSzk
kSSsssSSSk
kSsskksSSk
kSsskksSSk
kSSsssSSSk
kzSSSSSSzk
.kzzzzzzk.
..kkkkkk..""", """
...kkkk...
..kzzzzk..
..kSSSSk..
.kzSsSSzk.
.kSskkSSk.
.kSskkSSk.
.kzSsSSzk.
..kSSSSk..
..kzzzzk..
...kkkk...""", """
....kk....
...kzzk...
...kSSk...
...kSsk...
...kkkk...
...kkkk...
...kSsk...
...kSSk...
...kzzk...
....kk...."""],
    5: ["""
..........
.......kk.
.....kklLk
...kklllLk
..klllGlk.
.kllGllk..
.klGllk...
kGGkkk....
kk........
..........""", """
..........
..........
.kkkk.....
kLLllkkkk.
klllGllllk
.kkllGGllk
...kkkkllk
.......kk.
..........
..........""", """
..........
kk........
kLkk......
kLlllkk...
.klGllllk.
..kllGllk.
...kkllGlk
.....kkGGk
.......kk.
.........."""],
    6: ["""
...kkkk...
..kuuuuk..
.kuvvuuuk.
kuvwvuuuuk
kuvvuuuuuk
kuuuuuuuKk
kuuuuuuKKk
.kuuuKKKk.
..kkKKkk..
...k..k...""", """
..kkkkk...
.kuuuuuk..
kuvvuuuukk
kuvwvuuuuk
kuvvuuuuKk
.kuuuuuKKk
.kuuuuKKk.
..kKKKKk..
...kkkk...
....k.....""", """
...kkkk...
.kkuuuukk.
kuvvuuuuuk
kuvwvuuuuk
kuvvuuuuKk
kuuuuuuKKk
.kuuuuKKk.
..kkKKkk..
..k.kk.k..
.........."""],
    7: ["""
....k.....
...kwk....
..kwTTk...
.kwTTBTk..
kwTTTBBTkk
kTTBBBTTwk
.kTTBTTwk.
..kTTTwk..
...kTwk...
....kk....""", """
..........
....kk....
...kwTk...
..kwTBTk..
.kwTTBBTk.
kTTTBBTTwk
.kTBBTTwk.
..kTTTwk..
...kTwk...
....k.....""", """
.....k....
....kwk...
...kwTTk..
..kwTBTTk.
.kwTBBTTTk
kkTBBBTTwk
..kTBTTwk.
...kTTwk..
....kwk...
.....k...."""],
    8: ["""
..........
...kk.....
..kPpk....
kkkPPpkkk.
kPPPPPPPPk
kppppppPPk
kkkppPkkk.
..kppk....
...kk.....
..........""", """
..........
.kk.......
.kPpk.....
kkkPPpkkk.
kPPPPPPPPk
kppppppPPk
kkkppPkkk.
.kppk.....
.kk.......
..........""", """
..........
....kk....
...kPpk...
kkkkPPpkk.
kPPPPPPPPk
kppppppPPk
kkkkppPkk.
...kppk...
....kk....
.........."""],
    9: ["""
....kk....
...kLk....
..kLZk.kk.
kkkZZkkZk.
kZZZwZZZk.
.kZZZZZkkk
.kkZkkZZZk
..kZk.kZk.
..kk...k..
..........""", """
.k....k...
.kk..kLk..
.kZk.kZk..
..kZkZZkkk
kkkZwwZZZk
kZZZwwZkk.
.kkZZkZk..
..kZk.kZk.
..kk...kk.
.......k..""", """
..........
.kk...kk..
.kZk.kLk..
..kZkZZk..
.kkZwZZkkk
kZZZwZZZZk
.kkZZZZkk.
..kZkkZk..
..kk..kZk.
.......kk."""],
}


def skill_frames(sid, base):
    """Skill sid's frames; `base` is skill 1's."""
    if sid == 2:  # skill 1's bubble in fire colours
        return [recolour(f, {"T": "O", "B": "o", "t": "Z", "w": "Y"}) for f in base]
    if sid == 10:  # a big pearl, 12 x 12, whose sheen goes round
        frames = []
        for sheen in ((3, 3), (7, 3), (7, 7)):
            rows = []
            for y in range(12):
                row = []
                for x in range(12):
                    d = (x - 5.5) ** 2 + (y - 5.5) ** 2
                    if d > 31:
                        c = "."
                    elif d > 22:
                        c = "k"
                    else:
                        c = "z" if (x - 4) ** 2 + (y - 4) ** 2 < 20 else "S"
                        if (x - 5.5) ** 2 + (y - 5.5) ** 2 < 6:
                            c = "w" if c == "z" else "z"
                        sx, sy = sheen
                        if abs(x - sx) + abs(y - sy) <= 1:
                            c = "w"
                    row.append(c)
                rows.append(row)
            frames.append(rows)
        return frames
    return [grid(f) for f in SKILL_FRAMES[sid]]


# --- output -------------------------------------------------------------------------------------


def character_template(base, c):
    t = copy.deepcopy(base)
    t["name"] = "Character %d" % c["id"]
    for comp in t["components"]:
        if comp["type"] == "Player":
            comp["fields"].update(c["player"])
    for child in t["children"]:
        if child["name"] == "Sprite":
            for comp in child["components"]:
                if comp["type"] == "SpriteRenderer":
                    comp["fields"]["sprite"] = "hero-%d-idle-0" % c["id"]
                if comp["type"] == "Animator":
                    comp["fields"]["controller"] = "character-%d" % c["id"]
    return t


def character_controller(base, cid):
    t = copy.deepcopy(base)
    for clip in t["clips"].values():
        f = clip["frames"]
        if isinstance(f, dict):
            f["prefix"] = f["prefix"].replace("hero-", "hero-%d-" % cid, 1)
        else:
            clip["frames"] = [n.replace("hero-", "hero-%d-" % cid, 1) for n in f]
    return t


def skill_template(base, sid):
    t = copy.deepcopy(base)
    t["name"] = "Skill Shot %d" % sid
    _, speed, damage = SKILLS[sid]
    for comp in t["components"]:
        if comp["type"] == "SpriteRenderer":
            comp["fields"]["sprite"] = "skill-shot-%d-0" % sid
        if comp["type"] == "Animator":
            comp["fields"]["controller"] = "skill-shot-%d" % sid
        if comp["type"] == "SimpleProjectile":
            comp["fields"]["Speed"] = speed
            comp["fields"]["Damage"] = damage
        if comp["type"] == "CircleCollider2D" and sid == 10:
            comp["fields"]["radius"] = 0.2
    return t


def write(path, text, written):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    written.append(os.path.relpath(path, ROOT))


def dump(obj, indent=""):
    """JSON with what fits on a line on one line, as the hand-written content is."""
    flat = json.dumps(obj, separators=(", ", ": "))
    if len(indent) + len(flat) <= 100 or not isinstance(obj, (dict, list)) or not obj:
        return flat + ("\n" if not indent else "")
    inner = indent + "  "
    if isinstance(obj, dict):
        parts = ["%s%s: %s" % (inner, json.dumps(k), dump(v, inner)) for k, v in obj.items()]
        text = "{\n" + ",\n".join(parts) + "\n" + indent + "}"
    else:
        text = "[\n" + ",\n".join(inner + dump(v, inner) for v in obj) + "\n" + indent + "]"
    return text + ("\n" if not indent else "")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--preview", help="also draw every item on one PNG sheet")
    args = ap.parse_args()

    sprites = os.path.join(CONTENT, "sprites")
    hero = {n: r for n, _, r in read_sprites(os.path.join(sprites, "hero.sprite"))}
    hero_headers = {n: h for n, h, _ in read_sprites(os.path.join(sprites, "hero.sprite"))}
    item1 = {n: (h, r) for n, h, r in read_sprites(os.path.join(sprites, "weapons.sprite"))}
    shot1 = [item1["skill-shot-1-%d" % i][1] for i in range(3)]
    written = []

    # characters
    chars = []
    text = ["# Characters 2 to 10 of the shop: the hero's frames recoloured, each with its own\n"
            "# hat. Made by tools/equipment/make_equipment.py; edit that, not this file.\n"]
    for c in CHARACTERS:
        frames = make_character(hero, c)
        chars.append((c, frames))
        text.append("\n# %d: %s\n" % (c["id"], c["name"]))
        for name, rows in frames:
            text.append("\n" + sprite_block(name, rows, hero_headers[name.replace(
                "hero-%d-" % c["id"], "hero-", 1)]))
    write(os.path.join(sprites, "characters.sprite"), "".join(text), written)

    # weapons, slashes, skill shots
    text = ["# Weapons, slashes and skill shots 2 to 10 of the shop. Made by\n"
            "# tools/equipment/make_equipment.py; edit that, not this file.\n"]
    slash1 = [item1["slash-1-%d" % i][1] for i in range(4)]
    slash_header = item1["slash-1-0"][0]
    weapon_header = item1["weapon-1"][0]
    sheet = {"weapons": [item1["weapon-1"][1]], "slashes": [slash1], "skills": [shot1]}
    for wid in range(2, 11):
        what, art = WEAPONS[wid]
        rows = grid(art)
        assert all(len(r) == 16 for r in rows) and len(rows) == 8, (wid, rows)
        text.append("\n# %d: %s\n\n" % (wid, what))
        text.append(sprite_block("weapon-%d" % wid, rows, weapon_header))
        slash = [make_slash(wid, slash1[i], i) for i in range(4)]
        for i, s in enumerate(slash):
            text.append("\n" + sprite_block("slash-%d-%d" % (wid, i), s, slash_header))
        sheet["weapons"].append(rows)
        sheet["slashes"].append(slash)
    for sid in range(2, 11):
        frames = skill_frames(sid, shot1)
        h, w = len(frames[0]), len(frames[0][0])
        assert all(len(f) == h and all(len(r) == w for r in f) for f in frames), sid
        text.append("\n# %d: %s\n" % (sid, SKILLS[sid][0]))
        for i, f in enumerate(frames):
            text.append("\n" + sprite_block("skill-shot-%d-%d" % (sid, i), f, []))
        text.append("\n" + sprite_block("skill-shot-%d" % sid, frames[0], []))
        sheet["skills"].append(frames)
    write(os.path.join(sprites, "equipment.sprite"), "".join(text), written)

    # animations and templates
    anim = os.path.join(CONTENT, "animations")
    templates = os.path.join(CONTENT, "templates")
    character_anim = json.load(open(os.path.join(anim, "character.json")))
    slash_anim = json.load(open(os.path.join(anim, "slash-1.json")))
    skill_anim = json.load(open(os.path.join(anim, "skill-shot-1.json")))
    character1 = json.load(open(os.path.join(templates, "character-1.json")))
    skill1 = json.load(open(os.path.join(templates, "skill-shot-1.json")))
    for c in CHARACTERS:
        write(os.path.join(anim, "character-%d.json" % c["id"]),
              dump(character_controller(character_anim, c["id"])), written)
        write(os.path.join(templates, "character-%d.json" % c["id"]),
              dump(character_template(character1, c)), written)
    for n in range(2, 11):
        s = copy.deepcopy(slash_anim)
        s["clips"]["slash"]["frames"]["prefix"] = "slash-%d-" % n
        write(os.path.join(anim, "slash-%d.json" % n), dump(s), written)
        k = copy.deepcopy(skill_anim)
        k["clips"]["glow"]["frames"]["prefix"] = "skill-shot-%d-" % n
        write(os.path.join(anim, "skill-shot-%d.json" % n), dump(k), written)
        write(os.path.join(templates, "skill-shot-%d.json" % n), dump(skill_template(skill1, n)),
              written)
    for p in written:
        print("wrote", p)

    if args.preview:
        write_preview(args.preview, hero, chars, sheet)
        write_preview(args.preview.replace(".png", "-close.png"), hero, chars, sheet, True)


# --- preview ------------------------------------------------------------------------------------


def palette():
    cols = {}
    for line in open(os.path.join(CONTENT, "sprites", "palette.txt"), encoding="utf-8"):
        w = line.split()
        if len(w) >= 2 and not line.startswith("#"):
            h = w[1].lstrip("#")
            cols[w[0]] = tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))
    return cols


def write_preview(path, hero, chars, sheet, close=False):
    """Rows: each character's frames (character 1 first); then the weapons with their slash
    frames; then the skill shots."""
    pal = palette()
    scale, gap = (8 if close else 4), 2
    lines = [[rows for rows in hero.values()]]
    for _, frames in chars:
        lines.append([rows for _, rows in frames])
    for wpn, slash in zip(sheet["weapons"], sheet["slashes"]):
        lines.append([wpn] + slash)
    lines.append([f for frames in sheet["skills"] for f in frames])
    if close:
        lines = [[hero["hero-idle-0"]] + [dict(f)["hero-%d-idle-0" % c["id"]] for c, f in chars],
                 [hero["hero-run-2"]] + [dict(f)["hero-%d-run-2" % c["id"]] for c, f in chars],
                 [hero["hero-hurt-1"]] + [dict(f)["hero-%d-hurt-1" % c["id"]] for c, f in chars],
                 [hero["hero-death-1"]] + [dict(f)["hero-%d-death-1" % c["id"]] for c, f in chars],
                 sheet["weapons"], [f[0] for f in sheet["skills"]]]
    width = max(sum(len(r[0]) + gap for r in line) for line in lines)
    height = sum(max(len(r) for r in line) + gap for line in lines)
    img = [[(47, 98, 130)] * width for _ in range(height)]
    y = 0
    for line in lines:
        x = 0
        for rows in line:
            for dy, r in enumerate(rows):
                for dx, c in enumerate(r):
                    if c != ".":
                        img[y + dy][x + dx] = pal[c]
            x += len(rows[0]) + gap
        y += max(len(r) for r in line) + gap
    raw = b""
    for r in img:
        row = b"".join(bytes(p) * scale for p in r)
        raw += (b"\0" + row) * scale
    W, H = width * scale, height * scale

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    print("preview", path)


if __name__ == "__main__":
    sys.exit(main())
