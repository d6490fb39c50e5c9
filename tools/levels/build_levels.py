#!/usr/bin/env python3
"""The worlds of Kelp, drawn in code: run `python3 tools/levels/build_levels.py` from the
repository to rewrite content/levels/level-*.tmj and the tilesets of Worlds 2 and 3 (World 1
is here, World 2 in world2.py, World 3 in world3.py). Maps not yet in
content/scenes/scenes.json are appended to it, so the build indices of the others stay.
`--check` builds into a copy and says which shipped file differs from what it makes. Each level is built on a canvas of
characters (see tmj.py for what each means), column by column from left to right, so that a
section can be moved or widened by changing one number. After a change, script the level again
with tools/level_bot and check the screenshots."""
import contextlib
import filecmp
import io
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from canvas import Canvas, edges  # noqa: E402
from themes import THEMES, write_tileset  # noqa: E402
from tmj import Level, prop  # noqa: E402
import arena  # noqa: E402
import boss_levels  # noqa: E402
import world2  # noqa: E402
import world3  # noqa: E402

def level_1_1():
    c = Canvas(170)
    c.fill(0, c.w, 14)
    edges(c)
    # Start: run right past kelp and rocks.
    c.put(3, 13, "P__k____r___k")
    c.put(8, 11, "ccc")
    # A rock to hop over, coins above it.
    c.fill(17, 18, 13, "R")
    c.put(16, 10, "ccc")
    # Up a step onto a higher shelf with treasure blocks above.
    c.fill(24, 44, 12)
    c.put(27, 11, "k")
    c.put(29, 8, "BBB")
    c.put(34, 11, "___r__E")
    # The first pit: two tiles wide.
    c.pit(44, 46)
    c.fill(46, 62, 12)
    c.put(48, 11, "h_____k")
    # Planks to jump up on, coins along them and a gem on top.
    c.put(50, 9, "=====")
    c.put(50, 8, "ccccc")
    c.put(53, 6, "===")
    c.put(54, 5, "g")
    c.put(58, 11, "C")
    c.pit(62, 64)
    c.fill(64, 86, 12)
    c.put(66, 11, "k___r")
    # A spring up to a high plank with coins.
    c.put(72, 11, "j")
    c.put(72, 6, "c")
    c.put(72, 4, "c")
    c.put(70, 3, "=====")
    c.put(71, 2, "ccc")
    c.put(78, 11, "E")
    c.put(82, 8, "K")
    # Down again; the lower ground has ammunition and more treasure.
    c.fill(86, 90, 13)
    c.put(92, 13, "a__k")
    c.put(96, 10, "BKB")
    c.put(101, 13, "r")
    c.pit(104, 106)
    c.put(108, 13, "C_E")
    # The air jump: a ledge too high for one jump, coins showing the way.
    c.fill(114, 130, 10)
    c.put(111, 11, "c")
    c.put(112, 9, "c")
    c.put(116, 9, "k__r")
    c.put(122, 6, "BBB")
    c.pit(130, 132)
    c.fill(132, 140, 12)
    c.put(133, 11, "ccc")
    c.pit(140, 143)
    c.fill(143, c.w - 1, 14)
    c.put(146, 13, "g__k__r_E")
    c.put(160, 13, "F")
    c.put(163, 13, "k")
    lv = Level("level-1-1", c.rows(), "World 1-1 Kelp Shallows", 1, 1, "level-1-2", timer=300,
               description="Run, jump, planks, blocks from below, a spring and the first air jump")
    # Crabs to strike or jump on, and a snail that hides in its shell.
    lv.enemies = ["walker", "walker", "snail", "walker"]
    return lv


def level_1_2():
    c = Canvas(200)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P___k__r")
    # Sandy dunes: slopes up and down.
    c.put(12, 13, "/")
    c.fill(13, 18, 13, "S")
    c.put(13, 12, "/")
    c.fill(14, 17, 12, "S")
    c.put(17, 12, "\\")
    c.put(18, 13, "\\")
    c.put(14, 11, "ccc")
    c.put(22, 13, "<>")
    c.fill(24, 32, 12, "S")
    c.put(32, 12, "\\")
    c.fill(32, 33, 13, "S")
    c.put(26, 9, "cgc")
    c.put(28, 11, "E")
    c.put(35, 13, "k_a")
    # A wall too high for any jump: slide down it and jump off it.
    c.fill(40, 44, 6, "R")
    for y in range(6, 14):
        c.put(39, y, " ")
    c.put(38, 10, "c")
    c.put(38, 8, "c")
    c.fill(44, 60, 6, "#", 6)  # a shelf on top
    c.fill(44, 60, 7, "R", 7)
    c.put(47, 5, "k___c_cEc")
    c.put(57, 5, "C")
    # Over the gap on planks and down.
    c.pit(60, 63)
    c.put(60, 7, "===")
    c.put(63, 9, "====")
    c.fill(66, 67, 12, "R")
    c.put(66, 13, "_")
    c.put(70, 11, "ccc")
    c.put(70, 8, "BBB")
    # A mossy cliff: climbed by jumping off its face again and again.
    c.fill(80, 100, 3, "M")
    c.fill(81, 100, 3, "#", 3)
    c.put(75, 13, "h")
    c.put(78, 10, "c")
    c.put(78, 7, "c")
    c.put(78, 4, "c")
    c.put(84, 2, "k__g___C____r")
    c.pit(100, 103)
    c.fill(103, 112, 6)
    c.put(105, 5, "k_c_c")
    # Down a long slope to the ground.
    for i in range(8):
        c.put(112 + i, 6 + i, "\\")
        c.fill(112 + i, 113 + i, 7 + i, "S")
    c.put(122, 13, "E")
    c.put(126, 10, "KBK")
    c.put(132, 11, "E")  # a gull over the ground between the slope and the rock ahead
    c.put(130, 13, "r_k")
    c.pit(134, 136)
    c.put(137, 13, "C")
    # Planks stacked up: one-way, jumped up through from below.
    c.put(142, 11, "====")
    c.put(146, 8, "====")
    c.put(150, 5, "=====")
    c.put(151, 4, "c_g_c")
    c.put(143, 10, "cc")
    c.put(147, 7, "cc")
    c.fill(156, 162, 5, "R")
    c.put(156, 4, "ccc")
    c.pit(162, 165)
    c.fill(165, 176, 9)
    c.put(167, 8, "h__E")
    c.fill(176, 178, 11)
    c.put(180, 13, "k_r")
    c.put(188, 13, "F")
    c.put(191, 13, "k")
    lv = Level("level-1-2", c.rows(), "World 1-2 Dune Caves", 1, 2, "level-1-3", timer=300,
               description="Slopes, wall slides and wall jumps, a shaft, stacked planks")
    lv.enemies = ["walker", "shooter", "snail", "gull", "walker"]
    return lv


def level_1_3():
    c = Canvas(210)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(10, 11, "ccc")
    # A wide channel of water, crossed on a moving platform.
    c.fill(14, 24, 12)
    c.pit(24, 34)
    for x in range(24, 34):
        c.put(x, 14, "w")
    c.put(24, 12, "m")
    c.put(26, 9, "ccc")
    c.put(32, 15, "E")  # a fish leaping in the channel
    c.fill(34, 48, 12)
    c.put(36, 11, "k__a___C")
    # A spring up to the cliff top.
    c.fill(48, 70, 5)
    c.put(45, 11, "j")
    c.put(45, 7, "c")
    c.put(50, 4, "c_c_c_k_E")
    c.put(60, 1, "BBB")
    # Off the cliff: a platform going down into a deep well.
    c.pit(70, 84)
    for x in range(70, 84):
        c.put(x, 16, "w")
    c.put(70, 5, "m")
    c.put(77, 11, "c")
    c.put(77, 12, "c")
    c.fill(84, 96, 12)
    c.put(86, 11, "h__r__C")
    c.put(92, 9, "E")  # a gull over the ground before the long crossing
    # A long crossing on two platforms one after the other.
    c.pit(96, 120)
    for x in range(96, 120):
        c.put(x, 15, "w")
    c.put(96, 12, "m")
    c.put(108, 12, "m")
    c.put(100, 9, "cgc")
    c.put(112, 9, "ccc")
    c.put(116, 16, "E")  # a snapper lying in wait under the second platform
    c.fill(120, 140, 12)
    c.put(122, 11, "k_E____r")
    c.put(127, 8, "KBK")
    c.fill(132, 134, 10, "R")
    # Spikes among the rocks: jump over them.
    c.put(136, 11, "^")
    c.fill(140, 150, 13)
    c.put(141, 12, "^_^")
    c.put(146, 12, "C_E")
    c.pit(150, 152)
    c.put(151, 16, "E")  # a lava ball leaping out of the gap
    c.fill(152, 170, 12)
    c.put(154, 11, "j")
    c.put(154, 6, "c")
    c.put(153, 3, "=====")
    c.put(153, 2, "cgggc")
    c.put(160, 11, "E_k")
    c.pit(170, 173)
    c.fill(173, c.w - 1, 13)
    c.put(178, 12, "a__r_k")
    c.put(196, 12, "F")
    c.put(200, 12, "k")
    lv = Level("level-1-3", c.rows(), "World 1-3 Current Crossing", 1, 3, "level-1-4", timer=300,
               description="Moving platforms over water, springs, spikes")
    lv.enemies = [("fish", dict(dy=1)), "shooter", "gull", ("snapper", dict(dy=1)), "walker", "flame",
                  ("lava", dict(dy=1)), "walker"]
    lv.platforms = [
        dict(path=[(0, 0), (7, 0)], speed=2, width=3),
        dict(path=[(0, 0), (11, 7)], speed=2.5, width=3),
        dict(path=[(0, 0), (8, 0)], speed=2.5, width=3),
        dict(path=[(0, 0), (9, 0)], speed=2.5, width=3),
    ]
    return lv


def level_1_4():
    c = Canvas(208)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k__r_____E")
    c.put(9, 10, "BKB")
    # Dunes and a wall to climb.
    c.put(16, 13, "/")
    c.fill(17, 22, 12, "S")
    c.put(16, 12, " ")
    c.put(17, 12, "/")
    c.fill(18, 22, 12, "S")
    c.fill(17, 18, 13, "S")
    c.put(22, 12, "\\")
    c.fill(22, 23, 13, "S")
    c.put(23, 13, "\\")
    c.put(18, 11, "ccc")
    c.fill(30, 34, 5, "M")
    c.put(29, 9, "c")
    c.fill(34, 52, 5)
    c.put(36, 4, "k_g_C___E")
    c.put(48, 4, "r")
    # A moving platform down and across.
    c.pit(52, 66)
    for x in range(52, 66):
        c.put(x, 15, "w")
    c.put(52, 5, "m")
    c.put(61, 16, "E")  # a fish leaping under the platform
    c.fill(66, 80, 12)
    c.put(68, 11, "h__a_k")
    c.put(70, 8, "BBB")
    c.put(76, 9, "E")  # a gull over the ground
    # Stacked planks and a spring.
    c.pit(80, 83)
    c.fill(83, 100, 12)
    c.put(86, 11, "j")
    c.put(85, 5, "=====")
    c.put(85, 4, "ccccc")
    c.put(92, 11, "E_C")
    c.fill(100, 102, 10, "R")
    c.put(104, 11, "^^")
    c.fill(108, 112, 9, "R")
    c.put(108, 8, "cc")
    c.pit(112, 115)
    c.put(113, 16, "E")  # a lava ball
    c.fill(115, 130, 12)
    c.put(117, 11, "k_rE__E_E")
    c.put(122, 8, "KBK")
    # The shaft again, taller.
    c.fill(130, 134, 2, "M")
    c.fill(137, 141, 6, "M")
    c.fill(130, 150, 2, "#", 2)
    c.fill(130, 150, 3, "R", 3)
    c.fill(134, 137, 2, " ", 3)
    c.put(135, 9, "c")
    c.put(135, 6, "c")
    c.put(142, 1, "g__C")
    c.pit(150, 153)
    c.fill(153, 160, 6)
    c.put(156, 5, "c")
    for i in range(6):
        c.put(160 + i, 6 + i, "\\")
        c.fill(160 + i, 161 + i, 7 + i, "S")
    c.fill(166, 168, 12)
    c.put(169, 13, "C")
    c.put(171, 13, "E")  # a stone thrower at the arena's door
    # The arena of the giant crab: shut in by rock walls, planks to dodge on, no flag (the
    # crab's death wins the level).
    ring = arena.draw(c, 172, 207, 14)
    c.put(178, 10, "====")
    c.put(188, 8, "=====")
    c.put(190, 9, "E")  # a jellyfish hanging from the plank
    c.put(182, 13, "r_______k______r")
    c.put(186, 12, "h")
    c.put(196, 12, "a")
    c.put(200, 13, "E")  # the giant crab
    lv = Level("level-1-4", c.rows(), "World 1-4 Kelp Throne", 1, 4, "level-2-1", last=True,
               timer=400, description="Everything of the world together, and the giant crab in its arena")
    lv.enemies = ["walker", "shooter", ("fish", dict(dy=1)), "gull", "walker", ("lava", dict(dy=1)), "flame",
                  "walker", "snail", ("thrower", dict(name="Stone Thrower")), ("jelly", dict(dy=1)),
                  ("boss", dict(arena=ring, template="boss-1", component="BOSS_1"))]
    # Stones come flying from the arena's door once the player is on the slope down to it.
    lv.triggers = [
        dict(name="Thrower Trigger", cells=(158, 0, 158, 13), component="DetectPlayerAndSendMessage",
             props=[prop("Targets", "string", "Stone Thrower"), prop("message", "string", "Play")]),
    ]
    lv.platforms = [dict(path=[(0, 0), (11, 7)], speed=2.5, width=3)]
    return lv


LEVELS = ([level_1_1, level_1_2, level_1_3, level_1_4] + world2.LEVELS + [boss_levels.level_2_4] +
          world3.LEVELS + [boss_levels.level_3_4])


def append_scenes(path, names):
    """Adds a scene entry for each map not listed yet, after the last entry."""
    with open(path) as f:
        text = f.read()
    missing = [n for n in names if f'"name": "{n}"' not in text]
    if not missing:
        return
    lines = text.rstrip("\n").split("\n")
    close = max(i for i, line in enumerate(lines) if line.strip() == "]")
    last = max(i for i in range(close) if lines[i].strip())
    lines[last] = lines[last].rstrip(",") + ","
    entries = [f'    {{"name": "{n}", "file": "levels/{n}.tmj"}}' for n in missing]
    lines[last + 1:close] = [",\n".join(entries)]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("listed", ", ".join(missing), "in", os.path.relpath(path))


def build(root, names=()):
    """Writes the tilesets and maps (those named, or all) under `root`, a copy of the repository
    or the repository itself."""
    out = os.path.join(root, "content", "levels")
    for theme in THEMES.values():
        write_tileset(theme, out)
    written = []
    for make in LEVELS:
        lv = make()
        written.append(lv.name)
        if names and lv.name not in names:
            continue
        lv.write(os.path.join(out, lv.name + ".tmj"))
        print("wrote", lv.name, lv.w, "x", lv.h)
    append_scenes(os.path.join(root, "content", "scenes", "scenes.json"), written)


def check(root):
    """Builds into a copy and compares: 0 when every written file is what the repository has."""
    tmp = tempfile.mkdtemp(prefix="kelp-levels-")
    try:
        for sub in ("levels", "scenes"):
            shutil.copytree(os.path.join(root, "content", sub), os.path.join(tmp, "content", sub))
        with contextlib.redirect_stdout(io.StringIO()):
            build(tmp)
        differ = []
        for sub in ("levels", "scenes"):
            for name in sorted(os.listdir(os.path.join(tmp, "content", sub))):
                mine = os.path.join(root, "content", sub, name)
                if not os.path.exists(mine) or not filecmp.cmp(mine, os.path.join(tmp, "content", sub, name),
                                                                shallow=False):
                    differ.append(os.path.join("content", sub, name))
    finally:
        shutil.rmtree(tmp)
    for d in differ:
        print("differs from what the builder makes:", d)
    return 1 if differ else 0


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    args = sys.argv[1:]
    if args == ["--check"]:
        sys.exit(check(root))
    build(root, args)


if __name__ == "__main__":
    main()
