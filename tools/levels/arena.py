"""The arena of a boss fight: rock walls with a doorway, the gate that shuts behind the hero,
and the triggers and objects that start the fight.

`draw(canvas, ...)` cuts the arena into a level's drawing and returns its layout;
`Level.enemies` then lists the boss as ("boss", dict(arena=layout, template=..., ...)) at its E
mark, and tmj.py asks `objects()` for everything the arena puts in the map:
  - "TheGate": a solid body on layer Ground in the wall above the doorway, with the point
    "Gate Closed" where it stands when shut;
  - "Gate Trigger": a CloseGateBoss on its own object a few tiles in (a detector switches its
    object off, which would stop the gate half-way), far enough in that the shut gate never
    lands on a hero standing in it;
  - "Fight Trigger": a DetectPlayerAndSendMessage that sends "Play" to the boss and the stage;
  - "Boss Stage": a BossFightStage that shows the HUD's boss bar and plays the boss theme;
  - the boss, its health bar the HUD's, and any waypoints it flies between.
"""
TILE = 16


def draw(c, left, right, floor, top=3, door=3, gate_in=5, fight_in=7):
    """Rock walls on columns left..left+1 and right-1..right from row `top` to the floor row
    (the first row of ground), with a doorway `door` rows high in the left wall. Returns the
    layout that `objects` needs."""
    for x in (left, left + 1, right - 1, right):
        for y in range(top, floor):
            c.g[y][x] = "R"
    for x in (left, left + 1):
        for y in range(floor - door, floor):
            c.g[y][x] = " "
    return dict(left=left, right=right, floor=floor, top=top, door=door, gate_in=gate_in,
                fight_in=fight_in)


def objects(lv, x, y, opts, prop):
    """The arena's objects around a boss at the E mark (x, y)."""
    a = opts["arena"]
    objs = []
    floor_px = a["floor"] * TILE
    gate_x = (a["left"] + 1) * TILE  # the middle of the two-column wall
    door_px = a["door"] * TILE
    gate = lv.obj("TheGate", gate_x, floor_px - door_px, "", [
        prop("components", "string", "BoxCollider2D, SpriteRenderer"),
        prop("BoxCollider2D.offset", "string", f"0, {a['door'] / 2}"),
        prop("BoxCollider2D.size", "string", f"1.5, {a['door']}"),
        prop("SpriteRenderer.sprite", "string", f"arena-gate-{a['door']}"),
        prop("SpriteRenderer.sortingOrder", "int", 4),
        prop("layer", "string", "Ground")])
    objs.append(gate)
    objs.append(lv.obj("Gate Closed", gate_x, floor_px))
    rows = (a["top"], a["floor"] - 1)
    gx = a["left"] + a["gate_in"]
    objs.append(lv.trigger_object(dict(
        name="Gate Trigger", cells=(gx, rows[0], gx, rows[1]), component="CloseGateBoss",
        props=[prop("CloseGateBoss.TheGate", "string", "TheGate"),
               prop("CloseGateBoss.targetPos", "string", "Gate Closed")])))
    fx = a["left"] + a["fight_in"]
    objs.append(lv.trigger_object(dict(
        name="Fight Trigger", cells=(fx, rows[0], fx, rows[1]), component="DetectPlayerAndSendMessage",
        props=[prop("DetectPlayerAndSendMessage.Targets", "string", "Boss, Boss Stage"),
               prop("DetectPlayerAndSendMessage.detectSound", "string", "boss-roar"),
               prop("DetectPlayerAndSendMessage.message", "string", "Play")])))
    objs.append(lv.obj("Boss Stage", fx * TILE + 8, floor_px, "", [
        prop("BossFightStage.Show", "string", "Menus/GUI/Boss Bar"),
        prop("BossFightStage.music", "string", opts.get("music", "boss")),
        prop("components", "string", "BossFightStage")]))
    component = opts["component"]
    props = [prop(f"{component}.HealthBar", "string", "Menus/GUI/Boss Bar")] + opts.get("props", [])
    points = opts.get("waypoints", [])
    if points:
        names = [f"Boss Point {k + 1}" for k in range(len(points))]
        props.append(prop(f"{component}.PointBackUps", "string", ", ".join(names)))
    px = x * TILE + 8 + opts.get("dx", 0) * TILE
    py = (y + 1) * TILE - opts.get("dy", 0) * TILE
    objs.append(lv.obj("Boss", px, py, opts["template"], props))
    for name, (wx, wy) in zip([f"Boss Point {k + 1}" for k in range(len(points))], points):
        objs.append(lv.obj(name, wx * TILE + 8, (wy + 1) * TILE - 8))
    return objs
