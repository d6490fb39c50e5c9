"""World 2, the deep reef and the thermal vents, drawn like World 1 (see build_levels.py). Its
hazards: leaping fish and snappers in the channels, flame vents, fireballs and lava balls, and
the currents: rafts that ride them (moving platforms) and the vents' streams of hot bubbles
drifting along the floor (`vent` marks, `to` the point the bubbles drift to)."""
from canvas import Canvas, chain, edges
from tmj import Level, prop


def channel(c, x0, x1, water_row=14):
    """A channel of water: a gap to the bottom with its surface drawn scrolling."""
    c.pit(x0, x1)
    for x in range(x0, x1):
        c.put(x, water_row, "w")


def stream(to=-12, rate=2.6, speed=3):
    """A vent at a section's right end whose bubbles drift left along the floor."""
    return ("vent", dict(to=(to, 0.6), fireRate=rate, speed=speed))


def level_2_1():
    c = Canvas(210)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(9, 11, "ccc")
    c.put(14, 13, "E")
    # A channel crossed on a raft, a fish leaping beside it.
    c.fill(18, 28, 12)
    c.put(20, 11, "k__a")
    channel(c, 28, 38)
    c.put(28, 12, "m")
    c.put(30, 9, "ccc")
    c.put(36, 15, "E")  # a leaping fish
    c.fill(38, 60, 12)
    c.put(40, 11, "r__k___C")
    # A current along the floor: the vent at its end breathes bubbles that drift left.
    c.put(50, 8, "BKB")
    c.put(58, 11, "E")
    c.put(62, 13, "k_c_c_c")
    c.fill(60, 62, 13)
    c.fill(70, 72, 12, "R")
    c.put(74, 13, "E_____h")
    # A flame vent on the way up to the ledge.
    c.fill(84, 104, 10)
    c.put(82, 12, "c")
    c.put(86, 9, "k__E____r")
    c.put(97, 9, "g")
    c.pit(104, 107)
    c.put(105, 16, "E")  # a lava ball leaping out of the gap
    c.fill(107, 120, 10)
    c.put(109, 9, "a__C")
    c.put(116, 9, "E")  # an urchin on the ledge
    # Down to a long crossing on two rafts; a snapper waits under the second.
    c.fill(120, 124, 12)
    channel(c, 124, 148, 15)
    rafts = chain(c, 124, 12, [(9, 0), (9, 0)])
    c.put(128, 9, "cgc")
    c.put(140, 9, "ccc")
    c.put(144, 16, "E")
    c.fill(148, 172, 12)
    c.put(150, 11, "k_r__E__h")
    c.put(156, 8, "KBK")
    c.put(164, 11, "C")
    c.pit(172, 175)
    c.fill(175, c.w - 1, 13)
    c.put(178, 12, "k__r_E")
    c.put(196, 12, "F")
    c.put(200, 12, "k__r")
    lv = Level("level-2-1", c.rows(), "World 2-1 Coral Drop", 2, 1, "level-2-2", timer=300,
               music="reef", description="Rafts on the currents, a stream of vent bubbles, fish in the channels")
    lv.enemies = ["walker", ("fish", dict(dy=1)), stream(-14), "walker", "flame", ("lava", dict(dy=1)),
                  "shooter", ("snapper", dict(dy=1)), "walker", "walker"]
    lv.platforms = [dict(path=[(0, 0), (7, 0)], speed=2, width=3)] + rafts
    return lv


def level_2_2():
    c = Canvas(230)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(10, 13, "E")
    c.put(12, 10, "BKB")
    c.fill(18, 20, 13, "R")
    # A current along the floor.
    c.put(22, 13, "k_c_c___h")
    c.put(36, 13, "E")
    c.fill(40, 56, 12)
    c.put(42, 11, "k__E___r")
    c.put(52, 11, "C")
    # A raft going down into a deep channel and across, fish leaping in it.
    channel(c, 56, 72, 16)
    c.put(56, 12, "m")
    c.put(62, 16, "E")
    c.put(66, 11, "c")
    c.fill(72, 86, 12)
    c.put(74, 11, "a__E__k")
    # A fireball flies at the player down the corridor under a rock roof.
    c.fill(86, 110, 12)
    c.fill(90, 110, 4, "R", 6)
    c.put(92, 11, "c_c_c_c")
    c.put(104, 11, "E")  # the fireball
    c.put(108, 11, "r")
    c.pit(110, 113)
    c.put(111, 16, "E")  # a lava ball
    c.fill(113, 136, 12)
    c.put(115, 11, "k_E___C___r")
    c.put(126, 11, "E")  # an urchin
    c.put(130, 8, "KBK")
    # A spring up to the vent shelf.
    c.fill(136, 160, 7)
    c.put(133, 11, "j")
    c.put(133, 7, "c")
    c.put(138, 6, "c_c_g_____h")
    c.put(152, 6, "E")  # a second current up on the shelf
    # Off the shelf onto two rafts over a channel, a snapper under the second.
    channel(c, 160, 186, 15)
    rafts = chain(c, 160, 7, [(11, 5), (9, 0)])
    c.put(166, 9, "ccc")
    c.put(182, 16, "E")
    c.fill(186, c.w - 1, 12)
    c.put(188, 11, "k__E___r")
    c.put(196, 11, "E")
    c.put(204, 11, "C")
    c.put(216, 11, "F")
    c.put(220, 11, "k__r")
    lv = Level("level-2-2", c.rows(), "World 2-2 Thermal Vents", 2, 2, "level-2-3", timer=330,
               music="reef", description="Two currents, a corridor with a fireball, rafts down and across")
    lv.enemies = ["walker", stream(-12), "walker", ("fish", dict(dy=1)), "walker", "fireball",
                  ("lava", dict(dy=1)), "flame", "shooter", stream(-12, 3.0), ("snapper", dict(dy=1)),
                  "walker", "walker"]
    lv.platforms = [dict(path=[(0, 0), (6, 3), (13, 0)], speed=2.5, width=3)] + rafts
    return lv


def level_2_3():
    c = Canvas(250)
    c.fill(0, c.w, 14)
    edges(c)
    c.put(3, 13, "P__k___r")
    c.put(9, 11, "ccc")
    c.put(12, 13, "E_____E")
    c.fill(22, 24, 13, "R")
    # The first current, with a flame vent in it.
    c.fill(26, 48, 12)
    c.put(28, 11, "k__E___h")
    c.put(44, 11, "E")
    c.put(46, 8, "BKB")
    channel(c, 48, 60)
    c.put(48, 12, "m")
    c.put(57, 15, "E")  # a leaping fish
    c.fill(60, 80, 12)
    c.put(62, 11, "C__a__E__r")
    # The chimneys: a corridor with a fireball, then gaps with lava balls.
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
    c.fill(119, 140, 12)
    c.put(121, 11, "h__E__C")
    c.put(131, 11, "E")  # the second current
    c.put(134, 8, "KBK")
    # A long crossing on three rafts; fish leap and a snapper waits.
    channel(c, 140, 176, 15)
    rafts = chain(c, 140, 12, [(9, 0), (9, 0), (9, 0)])
    c.put(146, 9, "ccc")
    c.put(158, 9, "cgc")
    c.put(150, 16, "E")  # a leaping fish
    c.put(172, 16, "E")  # a snapper under the last raft
    c.fill(176, 200, 12)
    c.put(178, 11, "k__E__a__r")
    c.put(190, 11, "E")  # a flame vent
    c.put(195, 11, "C")
    # The last current, on the way to the flag.
    c.pit(200, 203)
    c.fill(203, c.w - 1, 13)
    c.put(205, 12, "k_E___h")
    c.put(222, 12, "E")
    c.put(236, 12, "F")
    c.put(240, 12, "k__r")
    lv = Level("level-2-3", c.rows(), "World 2-3 Smoker Chimneys", 2, 3, "level-2-4", timer=360,
               music="reef", description="Three currents, chimneys with fireballs and lava, three rafts in a row")
    lv.enemies = ["walker", "snail", "flame", stream(-14), ("fish", dict(dy=1)), "shooter", "fireball",
                  ("lava", dict(dy=1)), ("lava", dict(dy=1)), "walker", stream(-12, 2.4), ("fish", dict(dy=1)),
                  ("snapper", dict(dy=1)), "walker", "flame", "walker", stream(-14, 2.2)]
    lv.platforms = [dict(path=[(0, 0), (9, 0)], speed=2.2, width=3)] + rafts
    return lv


LEVELS = [level_2_1, level_2_2, level_2_3]
