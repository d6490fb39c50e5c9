"""Writes Tiled 1.8 maps (.tmj) from a text drawing of a level.

A level is drawn as rows of characters (the first row is the top of the map) and turned into
the same structure test-level.tmj has: a "Back" scenery layer, a "Ground" tile layer, a
"Planks" one-way layer, an object layer with the player, pickups, blocks and flags, and a
"Scenery" object layer with the sea, the kelp layers and decorations. The maps open in Tiled
and can be finished by hand there; build_levels.py holds the drawings of world 1.

Characters of a drawing:
  #  ground (grass on top, dirt below)     R  rock       M  mossy rock    S  sand
  /  slope rising to the right             \\ slope rising to the left
  <  half slope, low half (rising right)   >  half slope, high half (rising right)
  =  one-way plank                          P  player start
  c  coin   h  health   a  ammunition   g  gem (points)
  B  treasure block (breaks)   K  rocky block (several hits)   j  spring
  C  checkpoint   F  finish flag   x  kill zone (runs of x merge)   ^  spikes
  k  kelp decoration   r  rock decoration   E  enemy or trap (see Level.enemies)
  m  moving platform start (see Level.platforms)   w  water surface (runs merge)
Objects stand on the bottom of their cell (a coin fills its cell).
"""
import json

import arena
from themes import THEMES

TILE = 16
G_GRASS_L, G_GRASS, G_GRASS_R, G_DIRT, G_DIRT1, G_ROCK, G_MOSS, G_SAND = 1, 2, 3, 4, 5, 6, 7, 8
G_PLANK_L, G_PLANK_M, G_PLANK_R, G_PLANK = 9, 10, 11, 12
G_SLOPE, G_HALF_LOW, G_HALF_HIGH = 13, 14, 15
G_DECO_KELP, G_DECO_ROCK, G_SEA = 16, 17, 18
FLIP_H = 0x80000000

SOLID_CHARS = set("#RMS/\\<>")

# Kinds of the E marks: the template each is built from and the base of its object name. A
# "boss" mark is built with its arena (arena.py), or stays a marker point without one.
ENEMY_KINDS = {
    "walker": ("crab", "Crab"),
    "shooter": ("urchin", "Urchin"),
    "snail": ("snail", "Snail"),
    "gull": ("gull", "Gull"),
    "fish": ("jumping-fish", "Jumping Fish"),
    "snapper": ("snapper", "Snapper"),
    "jelly": ("jellyfish", "Jellyfish"),
    "flame": ("flame-vent", "Flame Vent"),
    "lava": ("lava-ball", "Lava Ball"),
    "fireball": ("fireball", "Fireball"),
    "den": ("crab-den", "Crab Den"),
    "thrower": ("stone-thrower", "Stone Thrower"),
    "vent": ("bubble-vent", "Bubble Vent"),
    "spider": ("cliff-spider", "Cliff Spider"),
}


def prop(name, typ, value):
    return {"name": name, "type": typ, "value": value}


class Level:
    def __init__(self, name, rows, title, world, level, next_level, last=False, timer=300,
                 music="level", description="", theme=None):
        width = max(len(r) for r in rows)
        self.rows = [r.ljust(width) for r in rows]
        self.name, self.title, self.world, self.level = name, title, world, level
        self.next_level, self.last, self.timer, self.music = next_level, last, timer, music
        self.description = description
        self.theme = theme or THEMES[world]  # tileset, backdrop and pictures of the world
        self.w, self.h = width, len(rows)
        self.enemies = []      # per E mark from left to right: a kind of ENEMY_KINDS or (kind, options)
        self.triggers = []     # dict(name, cells=(x0, y0, x1, y1), component, props): areas the player enters
        self.platforms = []    # per m mark: dict(path=[(dx, dy), ...] in tiles, speed, width)
        self.extra_objects = []  # (kind, dict) for hand-placed things
        self.next_id = 1
        self.boss_arena = None  # (x0, x1) in tiles: music and a marker for the boss

    # --- helpers -----------------------------------------------------------------------
    def at(self, x, y):
        if 0 <= x < self.w and 0 <= y < self.h:
            return self.rows[y][x]
        return " "

    def new_id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def obj(self, name, x, y, typ="", props=None, **extra):
        o = {"height": 0, "id": self.new_id(), "name": name, "rotation": 0, "type": typ,
             "visible": True, "width": 0, "x": x, "y": y}
        if not extra.get("rect") and "gid" not in extra:
            o["point"] = True
        if props:
            o["properties"] = sorted(props, key=lambda p: p["name"])
        for k, v in extra.items():
            if k != "rect":
                o[k] = v
        return o

    # --- tile layers ---------------------------------------------------------------------
    def ground_layer(self):
        data = []
        for y in range(self.h):
            for x in range(self.w):
                c = self.at(x, y)
                above = self.at(x, y - 1)
                g = 0
                if c == "#":
                    if above in SOLID_CHARS:
                        g = G_DIRT if (x * 7 + y * 3) % 5 else G_DIRT1
                    else:
                        left = self.at(x - 1, y) in SOLID_CHARS
                        right = self.at(x + 1, y) in SOLID_CHARS
                        g = G_GRASS if left and right else G_GRASS_L if right else G_GRASS_R if left else G_GRASS
                elif c == "R":
                    g = G_ROCK
                elif c == "M":
                    g = G_MOSS
                elif c == "S":
                    g = G_SAND
                elif c == "/":
                    g = G_SLOPE
                elif c == "\\":
                    g = G_SLOPE | FLIP_H
                elif c == "<":
                    g = G_HALF_LOW
                elif c == ">":
                    g = G_HALF_HIGH
                data.append(g)
        return data

    def plank_layer(self):
        data = []
        for y in range(self.h):
            for x in range(self.w):
                g = 0
                if self.at(x, y) == "=":
                    left = self.at(x - 1, y) == "="
                    right = self.at(x + 1, y) == "="
                    g = G_PLANK_M if left and right else G_PLANK_L if right else G_PLANK_R if left else G_PLANK
                data.append(g)
        return data

    def back_layer(self):
        """Rocks in the distance behind the ground: a tinted layer without collision."""
        data = [0] * (self.w * self.h)
        for x in range(self.w):
            # the first solid row of this column
            top = next((y for y in range(self.h) if self.at(x, y) in SOLID_CHARS), None)
            if top is None or top < 3:
                continue
            n = (x * 37 + 11) % 23
            if n < 6:  # a pillar of 1 to 3 rocks right above the ground
                for k in range(1 + n % 3):
                    y = top - 1 - k
                    if self.at(x, y) == " ":
                        data[y * self.w + x] = G_MOSS if k == n % 3 else G_ROCK
        return data

    # --- objects ---------------------------------------------------------------------------
    def play_objects(self):
        objs = []
        H = self.h * TILE
        counters = {}

        def named(base):
            counters[base] = counters.get(base, 0) + 1
            return f"{base} {counters[base]}"

        visited = set()
        for y in range(self.h):
            for x in range(self.w):
                c = self.at(x, y)
                px, bottom = x * TILE + 8, (y + 1) * TILE
                if c == "P":
                    objs.append(self.obj("Player", px, bottom, "character-1"))
                    objs.append(self.obj("CheckPoint Start", px, bottom, "", [
                        prop("SpriteRenderer.sprite", "string", "checkpoint-flag-down"),
                        prop("components", "string", "CheckPoint")]))
                elif c == "c":
                    objs.append(self.obj("", px, bottom - 8, "coin"))
                elif c == "h":
                    objs.append(self.obj("", px, bottom - 8, "health"))
                elif c == "a":
                    objs.append(self.obj("", px, bottom - 8, "ammo"))
                elif c == "g":
                    objs.append(self.obj("", px, bottom - 8, "gem"))
                elif c in "BK":
                    # the block's point sits 7 pixels above its cell's bottom
                    objs.append(self.obj("", px, bottom - 7, "block-treasure" if c == "B" else "block-rocky"))
                elif c == "j":
                    objs.append(self.obj("", px, bottom, "spring"))
                elif c == "C":
                    objs.append(self.obj(named("CheckPoint"), px, bottom, "", [
                        prop("SpriteRenderer.sprite", "string", "checkpoint-flag-down"),
                        prop("components", "string", "CheckPoint")]))
                elif c == "F":
                    objs.append(self.obj("Finish Flag", px, bottom, "", [
                        prop("BoxCollider2D.isTrigger", "bool", True),
                        prop("BoxCollider2D.offset", "string", "0, 1"),
                        prop("BoxCollider2D.size", "string", "1, 2"),
                        prop("SpriteRenderer.sortingOrder", "int", 5),
                        prop("SpriteRenderer.sprite", "string", "finish-flag"),
                        prop("components", "string", "GameFinishFlag"),
                        prop("layer", "string", "Trigger")]))
                elif c == "^":
                    objs.append(self.obj(named("Spikes"), px, bottom, "", [
                        prop("BoxCollider2D.isTrigger", "bool", True),
                        prop("BoxCollider2D.offset", "string", "0, 0.25"),
                        prop("BoxCollider2D.size", "string", "0.8, 0.5"),
                        prop("GiveDamageToPlayer.DamageToPlayer", "int", 1),
                        prop("GiveDamageToPlayer.pushPlayer", "string", "2, 6"),
                        prop("GiveDamageToPlayer.rateDamage", "float", 0.5),
                        prop("SpriteRenderer.sortingOrder", "int", 2),
                        prop("SpriteRenderer.sprite", "string", "deco-rock"),
                        prop("layer", "string", "Enemies")]))
                elif c == "x" and (x, y) not in visited:
                    x1 = x
                    while self.at(x1, y) == "x":
                        visited.add((x1, y))
                        x1 += 1
                    n = x1 - x
                    objs.append(self.obj(named("Kill Zone"), x * TILE, y * TILE, "", [
                        prop("BoxCollider2D.isTrigger", "bool", True),
                        prop("BoxCollider2D.offset", "string", "0, 0.75"),
                        prop("BoxCollider2D.size", "string", f"{n}, 1.5"),
                        prop("components", "string", "KillPlayerOnTouch"),
                        prop("layer", "string", "Trigger")], rect=True, width=n * TILE, height=TILE))
                elif c == "m":
                    # platforms are listed from left to right
                    marks = sorted((mx, my) for my in range(self.h) for mx in range(self.w) if self.at(mx, my) == "m")
                    k = marks.index((x, y))
                    objs.extend(self.moving_platform(self.platforms[k], x, y, k))
        return objs

    def moving_platform(self, layout, x, y, index):
        """A plank platform `width` tiles wide that walks a path: the middle piece carries the
        collider and the riders, the end pieces walk the same path as pictures."""
        width = layout.get("width", 3)
        path = layout["path"]
        speed = layout.get("speed", 2)
        wait = layout.get("wait", 0.5)
        H = self.h * TILE
        # the platform's top is the top of its cell
        cx = x * TILE + width * TILE / 2
        cy = y * TILE + 8  # the picture fills the cell, the collider its top half
        pts = [prop(f"localWaypoints[{i}]", "class", {"x": dx, "y": -dy}) for i, (dx, dy) in enumerate(path)]
        out = []
        common = [prop("speed", "float", speed), prop("waitTime", "float", wait),
                  prop("easeAmount", "float", 1.5)]
        carrier = [
            prop("components", "string", "BoxCollider2D, SpriteRenderer, PlatformController"),
            prop("BoxCollider2D.size", "string", f"{width}, 0.5"),
            prop("BoxCollider2D.offset", "string", "0, 0.25"),
            prop("SpriteRenderer.sprite", "string", self.theme.platform[1]),
            prop("SpriteRenderer.sortingOrder", "int", 1),
            prop("PlatformController.passengerMask", "int", 1 << 9),  # the Player layer
            prop("layer", "string", "Platform"),
        ] + [prop("PlatformController." + p["name"], p["type"], p["value"]) for p in pts + common]
        out.append(self.obj(f"Moving Platform {index + 1}", cx, cy, "", carrier))
        for k in range(width):
            if k == (width - 1) // 2 and width % 2 == 1:
                continue
            sprite = self.theme.platform[0 if k == 0 else 2 if k == width - 1 else 1]
            off = k - (width - 1) / 2
            piece = [
                prop("components", "string", "SpriteRenderer, SimplePathedMoving"),
                prop("SpriteRenderer.sprite", "string", sprite),
                prop("SpriteRenderer.sortingOrder", "int", 1),
            ] + [prop("SimplePathedMoving." + p["name"], p["type"], p["value"]) for p in pts + common]
            out.append(self.obj(f"Moving Platform {index + 1} Piece {k + 1}", cx + off * TILE, cy, "", piece))
        return out

    def scenery_objects(self):
        """The sea or sky (its own layer, drawn behind all) and the world's backdrop strips."""
        objs = []
        # The sea: a gradient one pixel wide, stretched over the view and riding with the camera.
        sea = [self.obj("Sea", 0, 0, "", [
            prop("components", "string", "FollowObject"),
            prop("FollowObject.offset", "string", "0, 0")], gid=G_SEA, width=16 * 640, height=18)]
        # Strips far and near (kelp forests, vents, cliffs): they ride with the camera while their pictures
        # scroll slower than the ground, so they seem to lie behind it.
        floor = self.floor_pixel_y()
        for base, sprite, w, h, n, sorting, factor, color, sink in self.theme.backdrop:
            names = []
            for k in range(n):
                off = -16 + w / 2 + k * w
                props = [
                    prop("components", "string", "SpriteRenderer, FollowObject"),
                    prop("SpriteRenderer.sprite", "string", sprite),
                    prop("SpriteRenderer.sortingLayer", "string", sorting),
                    prop("FollowObject.offset", "string", f"{off}, 0"),
                    prop("FollowObject.followY", "bool", False)]
                if color:
                    props.append(prop("SpriteRenderer.color", "color", color))
                o = self.obj(f"{base} {k + 1}", 0, floor - h * TILE / 2 + sink * TILE, "", props)
                objs.append(o)
                names.append(o["id"])
            for g in range(0, n, 3):
                group = names[g:g + 3]
                props = [prop("components", "string", "BackGroundController")]
                for slot, speed, oid in zip(("Background", "Midground", "Forceground"),
                                            ("speedBG", "speedMG", "speedFG"), group):
                    props.append(prop("BackGroundController." + slot, "object", oid))
                    props.append(prop("BackGroundController." + speed, "float", round(factor / w, 5)))
                objs.append(self.obj(f"{base} Scroll {g // 3 + 1}", 0, 0, "", props))
        return sea, objs

    def floor_pixel_y(self):
        """The most common ground top in pixels: where the kelp forests stand."""
        tops = {}
        for x in range(self.w):
            top = next((y for y in range(self.h) if self.at(x, y) in SOLID_CHARS), None)
            if top is not None:
                tops[top] = tops.get(top, 0) + 1
        top = max(tops, key=tops.get) if tops else self.h - 2
        return top * TILE

    def deco_objects(self):
        objs = []
        for y in range(self.h):
            for x in range(self.w):
                c = self.at(x, y)
                if c == "k":
                    flip = FLIP_H if (x * 5) % 3 == 0 else 0
                    objs.append(self.obj("", x * TILE, (y + 1) * TILE, "", None, gid=G_DECO_KELP | flip,
                                         width=16, height=16))
                elif c == "r":
                    objs.append(self.obj("", x * TILE, (y + 1) * TILE, "", None, gid=G_DECO_ROCK,
                                         width=16, height=16))
        return objs

    def enemy_marks(self):
        """The E marks from left to right (top to bottom in a column), each with its kind."""
        marks = sorted((x, y) for y in range(self.h) for x in range(self.w) if self.at(x, y) == "E")
        if len(marks) != len(self.enemies):
            raise ValueError(f"{self.name}: {len(marks)} E marks but {len(self.enemies)} enemies listed")
        out = []
        for (x, y), entry in zip(marks, self.enemies):
            kind, opts = (entry, {}) if isinstance(entry, str) else entry
            out.append((x, y, kind, opts))
        return out

    def enemy_objects(self):
        """The level's enemies and traps, built from their templates at the E marks. An entry of
        Level.enemies is a kind or (kind, options): `dx`/`dy` move it by tiles (y up), `name`
        names it, `props` are more Tiled properties."""
        objs = []
        counters = {}
        for x, y, kind, opts in self.enemy_marks():
            if kind == "boss":
                if "arena" in opts:
                    objs.extend(arena.objects(self, x, y, opts, prop))
                continue
            template, title = ENEMY_KINDS[kind]
            counters[title] = counters.get(title, 0) + 1
            name = opts.get("name", f"{title} {counters[title]}")
            px = x * TILE + 8 + opts.get("dx", 0) * TILE
            py = (y + 1) * TILE - opts.get("dy", 0) * TILE
            props = list(opts.get("props", []))
            if kind == "vent":
                # A current: the vent breathes bubbles that drift to a point `to` tiles away.
                tx, ty = opts["to"]
                end = self.obj(f"{name} End", px + tx * TILE, py - 8 - ty * TILE)
                objs.append(end)
                props += [prop("PathedProjectileSpawner.Destination", "string", end["name"])]
                for field in ("speed", "fireRate"):
                    if field in opts:
                        props.append(prop("PathedProjectileSpawner." + field, "float", opts[field]))
            objs.append(self.obj(name, px, py, template, props or None))
        for t in self.triggers:
            objs.append(self.trigger_object(t))
        return objs

    def trigger_object(self, t):
        """A rectangle of cells (x0, y0)..(x1, y1) inclusive that the player walks into."""
        x0, y0, x1, y1 = t["cells"]
        w, h = x1 - x0 + 1, y1 - y0 + 1
        props = [prop("BoxCollider2D.isTrigger", "bool", True),
                 prop("BoxCollider2D.offset", "string", f"0, {h / 2}"),
                 prop("BoxCollider2D.size", "string", f"{w}, {h}"),
                 prop("components", "string", t["component"]),
                 prop("layer", "string", "Trigger")] + t.get("props", [])
        return self.obj(t["name"], x0 * TILE, y0 * TILE, "", props, rect=True, width=w * TILE, height=h * TILE)

    def marker_objects(self):
        """Points kept for what is placed later (the boss), and the boss arena."""
        objs = []
        for x, y, kind, opts in self.enemy_marks():
            if kind == "boss" and "arena" not in opts:
                objs.append(self.obj(f"Enemy Marker boss {len(objs) + 1}", x * TILE + 8, (y + 1) * TILE))
        if self.boss_arena:
            x0, x1 = self.boss_arena
            objs.append(self.obj("Boss Arena", x0 * TILE, 0, "", None, rect=True,
                                 width=(x1 - x0) * TILE, height=self.h * TILE))
        return objs

    def water_objects(self):
        objs = []
        seen = set()
        for y in range(self.h):
            for x in range(self.w):
                if self.at(x, y) == "w" and (x, y) not in seen:
                    x1 = x
                    while self.at(x1, y) == "w":
                        seen.add((x1, y))
                        x1 += 1
                    # a strip of sea floor picture, scrolling, over the pit
                    for k in range(x, x1, 4):
                        n = min(4, x1 - k)
                        objs.append(self.obj("", k * TILE + n * 8, (y + 1) * TILE, "", [
                            prop("components", "string", "SpriteRenderer, WaterScrollingEffect"),
                            prop("SpriteRenderer.sprite", "string", self.theme.water[0]),
                            prop("SpriteRenderer.sortingOrder", "int", 6),
                            prop("SpriteRenderer.color", "color", self.theme.water[1]),
                            prop("WaterScrollingEffect.speed", "float", 0.15)]))
        return objs

    # --- the map ---------------------------------------------------------------------------
    def to_json(self):
        play = self.play_objects()
        sea, scenery = self.scenery_objects()
        deco = self.deco_objects()
        water = self.water_objects()
        enemies = self.enemy_objects()
        markers = self.marker_objects()
        layers = [
            {"data": self.back_layer(), "height": self.h, "id": 1, "name": "Back", "opacity": 0.7,
             "properties": [prop("collision", "bool", False), prop("sortingOrder", "int", -1)],
             "tintcolor": self.theme.back_tint, "type": "tilelayer", "visible": True, "width": self.w, "x": 0, "y": 0},
            {"data": self.ground_layer(), "height": self.h, "id": 2, "name": "Ground", "opacity": 1,
             "type": "tilelayer", "visible": True, "width": self.w, "x": 0, "y": 0},
            {"data": self.plank_layer(), "height": self.h, "id": 3, "name": "Planks", "opacity": 1,
             "properties": [prop("sortingOrder", "int", 1)],
             "type": "tilelayer", "visible": True, "width": self.w, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 9, "name": "Sea", "objects": sea, "opacity": 1,
             "properties": [prop("sortingLayer", "string", "Background")],
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 4, "name": "Scenery", "objects": scenery, "opacity": 1,
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 5, "name": "Decoration", "objects": deco, "opacity": 1,
             "properties": [prop("sortingOrder", "int", -1)],
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 6, "name": "Objects", "objects": play, "opacity": 1,
             "properties": [prop("sortingOrder", "int", 3)],
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 7, "name": "Water", "objects": water, "opacity": 1,
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 10, "name": "Enemies", "objects": enemies, "opacity": 1,
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
            {"draworder": "topdown", "id": 8, "name": "Enemy Markers", "objects": markers, "opacity": 1,
             "type": "objectgroup", "visible": True, "x": 0, "y": 0},
        ]
        props = [
            prop("CameraFollow.lookAheadDstX", "float", 2),
            prop("CameraFollow.verticalOffset", "float", 1),
            prop("LevelName", "string", self.title),
            prop("alarmTimeLess", "int", 60),
            prop("isLastLevelOfWorld", "bool", self.last),
            prop("level", "int", self.level),
            prop("music", "file", f"../music/{self.music}.music"),
            prop("nextLevelName", "string", self.next_level),
            prop("timer", "int", self.timer),
            prop("world", "int", self.world),
            # ResetAllWorlds would delete every key, bought worlds and KELP Bucks with them.
            prop("zeroLiveAction", "string", "ResetHighestWorlds"),
        ]
        if self.description:
            props.append(prop("description", "string", self.description))
        return {
            "compressionlevel": -1, "height": self.h, "infinite": False, "layers": layers,
            "nextlayerid": 11, "nextobjectid": self.next_id, "orientation": "orthogonal",
            "properties": sorted(props, key=lambda p: p["name"]), "renderorder": "right-down",
            "tiledversion": "1.8.2", "tileheight": TILE,
            "tilesets": [{"firstgid": 1, "source": self.theme.tileset}], "tilewidth": TILE, "type": "map",
            "version": "1.8", "width": self.w,
        }

    def write(self, path):
        with open(path, "w") as f:
            json.dump(self.to_json(), f, indent=1)
            f.write("\n")
