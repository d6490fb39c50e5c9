"""World 3, the sea cliffs and the sky above them, drawn like World 1 (see build_levels.py). Its
hazards: gulls over the cliff tops, long chains of moving platforms over the drops, stone
throwers woken by a trigger, spiders hanging under the planks (they drop when the player
passes beneath), and springs up the cliff faces."""
from canvas import Canvas, chain, edges
from tmj import Level, prop


def thrower_trigger(name, col):
    """A column the player walks through that wakes the stone thrower `name`."""
    return dict(name=f"{name} Trigger", cells=(col, 0, col, 13), component="DetectPlayerAndSendMessage",
                props=[prop("Targets", "string", name), prop("message", "string", "Play")])


def spider_plank(c, x, floor, coins=True):
    """A plank four rows above the floor with a spider hanging under its middle."""
    c.put(x, floor - 4, "=====")
    if coins:
        c.put(x, floor - 5, "c_c_c")
    c.put(x + 2, floor - 3, "E")


def level_3_1():
    c = Canvas(240)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(9, 11, "ccc")
    c.put(14, 13, "E")
    c.put(22, 10, "E")  # a gull over the cliff top
    spider_plank(c, 26, 14)
    c.put(34, 13, "E__h")
    # A spring up the cliff face to the upper path.
    c.fill(42, 70, 6)
    c.put(39, 13, "j")
    c.put(39, 9, "c")
    c.put(44, 5, "k__E___C")
    c.put(55, 2, "E")  # a gull
    c.put(60, 5, "a__E")
    # Off the top onto a chain of three platforms over the drop.
    c.pit(70, 98)
    first = chain(c, 70, 6, [(7, 0), (7, 0), (5, 0)])
    c.put(76, 3, "ccc")
    c.put(86, 3, "cgc")
    c.fill(98, 124, 6)
    c.put(100, 5, "k__E___r")
    spider_plank(c, 108, 6)
    c.put(116, 5, "C__E")
    c.put(121, 2, "E")  # a gull
    c.pit(124, 127)
    c.fill(127, 160, 12)
    c.put(129, 11, "h_E___k")
    spider_plank(c, 138, 12)
    c.put(146, 8, "E")  # a gull
    c.put(150, 11, "r__C")
    # The stone thrower on the rock ahead wakes as the player comes down to it.
    c.pit(160, 180)
    second = chain(c, 160, 12, [(7, 0), (7, 0)])
    c.fill(180, 200, 12)
    c.fill(192, 194, 11, "R")
    c.put(193, 10, "E")  # the stone thrower
    c.put(182, 11, "k__E__a")
    c.pit(200, 203)
    c.fill(203, c.w - 1, 13)
    c.put(205, 12, "E__r")
    spider_plank(c, 212, 13, coins=False)
    c.put(220, 9, "E")  # a gull
    c.put(228, 12, "F")
    c.put(232, 12, "k__r")
    lv = Level("level-3-1", c.rows(), "World 3-1 Chalk Heights", 3, 1, "level-3-2", timer=330,
               music="cliffs", description="Springs up the cliff, a chain of platforms, spiders under the planks, gulls")
    lv.enemies = ["walker", "gull", ("spider", dict(dy=1)), "walker", "walker", "gull", "shooter",
                  "walker", ("spider", dict(dy=1)), "walker", "gull", "walker", ("spider", dict(dy=1)),
                  "gull", "walker", ("thrower", dict(name="Stone Thrower")), "walker",
                  ("spider", dict(dy=1)), "gull"]
    lv.triggers = [thrower_trigger("Stone Thrower", 178)]
    lv.platforms = first + second
    return lv


def level_3_2():
    c = Canvas(270)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(12, 13, "E")
    c.put(18, 10, "E")  # a gull
    spider_plank(c, 24, 14)
    c.put(32, 13, "h__E")
    # A long chain of four platforms, the middle ones rising and falling.
    c.pit(40, 80)
    first = chain(c, 40, 14, [(7, 0)] * 3 + [(7, -2)])
    c.put(46, 8, "ccc")
    c.put(66, 8, "cgc")
    c.fill(80, 104, 12)
    c.put(82, 11, "k__E___C")
    c.put(92, 8, "E")  # a gull
    spider_plank(c, 96, 12)
    # Springs up two steps of cliff.
    c.fill(104, 120, 9)
    c.put(102, 11, "j")
    c.fill(120, 144, 5)
    c.put(117, 8, "j")
    c.put(106, 8, "E__a")
    c.put(124, 4, "k__E__C")
    c.put(134, 1, "E")  # a gull high up
    c.put(138, 4, "E")
    # Down on a platform into the drop and across on two more.
    c.pit(144, 174)
    second = chain(c, 144, 5, [(9, 7), (7, 0), (5, 0)])
    c.put(150, 8, "ccc")
    c.fill(174, 200, 12)
    c.put(176, 11, "k_E__h")
    spider_plank(c, 184, 12)
    c.put(192, 8, "E")  # a gull
    c.put(196, 11, "C")
    # The stone thrower at the far end of a long flat.
    c.pit(200, 203)
    c.fill(203, 236, 12)
    c.fill(228, 230, 11, "R")
    c.put(229, 10, "E")
    c.put(206, 11, "E___a__E")
    spider_plank(c, 216, 12, coins=False)
    c.pit(236, 239)
    c.fill(239, c.w - 1, 13)
    c.put(242, 12, "E__r")
    c.put(248, 9, "E")  # a gull
    c.put(258, 12, "F")
    c.put(262, 12, "k__r")
    lv = Level("level-3-2", c.rows(), "World 3-2 Gull Rookery", 3, 2, "level-3-3", timer=360,
               music="cliffs", description="A chain of four platforms, springs up the cliff steps, a stone thrower on the flat")
    lv.enemies = ["walker", "gull", ("spider", dict(dy=1)), "walker", "walker", "gull", ("spider", dict(dy=1)),
                  "shooter", "walker", "gull", "walker", "walker", ("spider", dict(dy=1)), "gull",
                  "walker", "walker", ("spider", dict(dy=1)), ("thrower", dict(name="Stone Thrower")),
                  "walker", "gull"]
    lv.triggers = [thrower_trigger("Stone Thrower", 204)]
    lv.platforms = first + second
    return lv


def level_3_3():
    c = Canvas(300)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(12, 13, "E")
    spider_plank(c, 22, 14)
    c.put(30, 13, "h__E__E")
    # The first thrower, on the rock at the far side of a chain.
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
    # The longest chain: five platforms down from the high path.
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
    # The second thrower at the end.
    c.pit(232, 235)
    c.fill(235, 270, 12)
    c.fill(262, 264, 11, "R")
    c.put(263, 10, "E")
    c.put(238, 11, "h__E___a")
    c.put(244, 8, "E")  # a gull
    spider_plank(c, 248, 12, coins=False)
    c.put(256, 8, "E")  # a gull
    c.pit(270, 273)
    c.fill(273, c.w - 1, 13)
    c.put(276, 12, "E__r")
    c.put(288, 12, "F")
    c.put(292, 12, "k__r")
    lv = Level("level-3-3", c.rows(), "World 3-3 Storm Ledges", 3, 3, "level-3-4", timer=400,
               music="cliffs", description="Chains of platforms, two stone throwers, the high path and its spiders")
    lv.enemies = ["walker", ("spider", dict(dy=1)), "walker", "walker", "walker", "gull",
                  ("thrower", dict(name="Stone Thrower 1")), "walker", "gull", "shooter",
                  ("spider", dict(dy=1)), "walker", "gull", "walker", ("spider", dict(dy=1)), "gull",
                  "walker", "walker", "gull", ("spider", dict(dy=1)), "gull",
                  ("thrower", dict(name="Stone Thrower 2")), "walker"]
    lv.triggers = [thrower_trigger("Stone Thrower 1", 74), thrower_trigger("Stone Thrower 2", 236)]
    lv.platforms = first + second
    return lv


LEVELS = [level_3_1, level_3_2, level_3_3]
