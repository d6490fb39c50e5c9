"""The boss levels of Worlds 2 and 3, the last of each, drawn like their worlds (world2.py,
world3.py) and ending in an arena (arena.py) instead of a flag: each is the hardest level of
its world, and each boss level harder than the one before (1-4's in build_levels.py)."""
import arena
from canvas import Canvas, chain, edges
from tmj import Level
from world2 import channel, stream
from world3 import spider_plank, thrower_trigger


def level_2_4():
    c = Canvas(262)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(9, 11, "ccc")
    c.put(12, 13, "E___E__E")
    c.fill(22, 24, 13, "R")
    # A current with a flame vent in it, then a raft over a channel of fish.
    c.fill(26, 48, 12)
    c.put(28, 11, "k__E___h")
    c.put(44, 11, "E")
    c.put(46, 8, "BKB")
    channel(c, 48, 60)
    c.put(48, 12, "m")
    c.put(54, 15, "E")  # a leaping fish
    c.put(57, 15, "E")  # and another
    c.fill(60, 80, 12)
    c.put(62, 11, "C__a__E__r")
    # The chimneys: a fireball under the roof, three gaps with lava balls.
    c.fill(80, 104, 12)
    c.fill(84, 104, 4, "R", 6)
    c.put(86, 11, "c_c_c_c")
    c.put(100, 11, "E")  # a fireball
    c.pit(104, 107)
    c.put(105, 16, "E")  # a lava ball
    c.fill(107, 116, 12)
    c.put(109, 11, "k_c")
    c.pit(116, 119)
    c.put(117, 16, "E")  # a second lava ball
    c.fill(119, 128, 12)
    c.pit(128, 131)
    c.put(129, 16, "E")  # a third
    c.fill(131, 152, 12)
    c.put(133, 11, "h__E__C")
    c.put(143, 11, "E")  # a current
    c.put(146, 8, "KBK")
    # Three rafts; fish leap and a snapper waits.
    channel(c, 152, 188, 15)
    rafts = chain(c, 152, 12, [(9, 0), (9, 0), (9, 0)])
    c.put(158, 9, "ccc")
    c.put(170, 9, "cgc")
    c.put(162, 16, "E")  # a leaping fish
    c.put(184, 16, "E")  # a snapper under the last raft
    c.fill(188, 206, 12)
    c.put(190, 11, "k__E__a__r")
    c.put(199, 11, "E")  # a flame vent
    c.put(203, 11, "C")
    # Down to the vent golem's arena: lava rocks come flying; planks to dodge them on.
    c.put(206, 13, "E")  # the last current, at the door
    ring = arena.draw(c, 208, c.w - 1, 14)
    c.put(216, 10, "====")
    c.put(228, 9, "=====")
    c.put(240, 10, "====")
    c.put(220, 13, "r_____k_____r")
    c.put(226, 12, "h")
    c.put(238, 12, "a")
    c.put(252, 13, "E")  # the golem
    lv = Level("level-2-4", c.rows(), "World 2-4 Golem Forge", 2, 4, "level-3-1", last=True, timer=400,
               music="reef", description="Every hazard of the reef, and the vent golem in its forge")
    lv.enemies = ["walker", "snail", "walker", "flame", stream(-14), ("fish", dict(dy=1)),
                  ("fish", dict(dy=1)), "shooter", "fireball", ("lava", dict(dy=1)), ("lava", dict(dy=1)),
                  ("lava", dict(dy=1)), "walker", stream(-12, 2.4), ("fish", dict(dy=1)),
                  ("snapper", dict(dy=1)), "walker", "flame", stream(-6, 2.2),
                  ("boss", dict(arena=ring, template="boss-2", component="BOSS_2", music="boss"))]
    lv.platforms = [dict(path=[(0, 0), (9, 0)], speed=2.2, width=3)] + rafts
    return lv


def level_3_4():
    c = Canvas(318)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(12, 13, "E___E__E")
    spider_plank(c, 22, 14)
    c.put(30, 13, "h__E__E")
    # A thrower on the rock beyond the first chain.
    c.pit(40, 70)
    first = chain(c, 40, 14, [(7, 0), (7, 0), (7, -2)])
    c.put(46, 8, "ccc")
    c.fill(70, 96, 12)
    c.fill(86, 88, 11, "R")
    c.put(87, 10, "E")
    c.put(72, 11, "k_E__C")
    c.put(80, 8, "E")  # a gull
    # Springs up to the high path with spiders under its planks.
    c.fill(96, 130, 6)
    c.put(93, 11, "j")
    c.put(98, 5, "k__E___h")
    c.put(108, 2, "E")  # a gull
    c.put(112, 5, "E")  # an urchin
    c.put(120, 5, "a_C")
    c.pit(130, 133)
    c.fill(133, 150, 9)
    spider_plank(c, 136, 9)
    c.put(144, 8, "E")
    # The long chain down from the high path.
    c.pit(150, 204)
    second = chain(c, 150, 9, [(7, 0)] * 4 + [(11, 3)])
    c.put(156, 5, "ccc")
    c.put(178, 5, "cgc")
    c.put(176, 8, "E")  # a gull over the chain
    c.fill(204, 232, 12)
    c.put(206, 11, "k__E__C")
    spider_plank(c, 214, 12)
    c.put(222, 8, "E")  # a gull
    c.put(226, 11, "E")
    # The second thrower, then the storm gull's arena on the cliff top.
    c.pit(232, 235)
    c.fill(235, 270, 12)
    c.fill(262, 264, 11, "R")
    c.put(263, 10, "E")
    c.put(238, 11, "h__E___a")
    c.put(244, 8, "E")  # a gull
    spider_plank(c, 248, 12, coins=False)
    c.put(256, 8, "E")  # a gull
    ring = arena.draw(c, 272, c.w - 1, 14)
    c.put(280, 10, "====")
    c.put(302, 10, "====")
    c.put(284, 13, "r_______k_______r")
    c.put(290, 12, "h")
    c.put(300, 12, "a")
    c.put(300, 7, "E")  # the storm gull, over the arena
    lv = Level("level-3-4", c.rows(), "World 3-4 Storm Eyrie", 3, 4, "MainMenu", last=True, timer=400,
               music="cliffs", description="The chains and throwers of the cliffs, and the storm gull over its eyrie")
    waypoints = [(289, 6), (297, 5), (305, 6), (293, 8), (301, 8)]
    lv.enemies = ["walker", "walker", "walker", ("spider", dict(dy=1)), "walker", "walker", "walker", "gull",
                  ("thrower", dict(name="Stone Thrower 1")), "walker", "gull", "shooter",
                  ("spider", dict(dy=1)), "walker", "gull", "walker", ("spider", dict(dy=1)), "gull",
                  "walker", "walker", "gull", ("spider", dict(dy=1)), "gull",
                  ("thrower", dict(name="Stone Thrower 2")),
                  ("boss", dict(arena=ring, template="boss-3", component="BOSS_3", music="boss",
                                waypoints=waypoints, dy=-0.5))]
    lv.triggers = [thrower_trigger("Stone Thrower 1", 74), thrower_trigger("Stone Thrower 2", 236)]
    lv.platforms = first + second
    return lv


LEVELS = [level_2_4, level_3_4]
