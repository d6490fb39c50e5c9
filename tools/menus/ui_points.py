#!/usr/bin/env python3
"""Prints where UI objects of a scene are, for replays that click them: ui_points.py SCENE
PATH... prints "x,y" (the centre, in replay coordinates: the 480 x 270 screen with its origin
top left) for each object path ("CharacterChoose/Details/Buy"). Reads
content/scenes/SCENE.json with its includes and overrides, and lays the objects out as the
engine's UIRect does (whose origin is bottom left).

  ui_points.py main-menu "Menus/StartMenu/Buttons/Shop"   ->  240,158
"""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCENES = os.path.join(ROOT, "content", "scenes")
W, H = 480, 270


def merge(base, patch):
    out = dict(base)
    for k, v in patch.items():
        if k == "override":
            continue
        if k == "components":
            comps = [dict(c) for c in out.get("components", [])]
            for c in v:
                for e in comps:
                    if e.get("type") == c.get("type"):
                        f = dict(e.get("fields", {}))
                        f.update(c.get("fields", {}))
                        e.update({kk: vv for kk, vv in c.items() if kk != "fields"})
                        e["fields"] = f
                        break
                else:
                    comps.append(c)
            out["components"] = comps
        elif k == "children":
            out["children"] = list(out.get("children", [])) + list(v)
        else:
            out[k] = v
    return out


def read(name, objects):
    with open(os.path.join(SCENES, name + ".json")) as f:
        scene = json.load(f)
    for inc in scene.get("include", []):
        read(inc, objects)
    for o in scene.get("objects", []):
        if o.get("override"):
            for i, e in enumerate(objects):
                if e.get("name") == o["name"]:
                    objects[i] = merge(e, o)
        else:
            objects.append(o)
    return objects


def rect_of(fields, parent):
    px, py, pw, ph = parent
    amin = fields.get("anchorMin", [0.5, 0.5])
    amax = fields.get("anchorMax", [0.5, 0.5])
    pivot = fields.get("pivot", [0.5, 0.5])
    pos = fields.get("anchoredPosition", [0, 0])
    size = fields.get("size", [100, 20])
    ax0, ay0 = px + amin[0] * pw, py + amin[1] * ph
    ax1, ay1 = px + amax[0] * pw, py + amax[1] * ph
    w, h = (ax1 - ax0) + size[0], (ay1 - ay0) + size[1]
    cx = ax0 + (ax1 - ax0) * pivot[0] + pos[0]
    cy = ay0 + (ay1 - ay0) * pivot[1] + pos[1]
    return (cx - pivot[0] * w, cy - pivot[1] * h, w, h)


def find(objects, path, parent=(0, 0, W, H)):
    head, _, rest = path.partition("/")
    for o in objects:
        if o.get("name") != head:
            continue
        r = parent
        for c in o.get("components", []):
            if c.get("type") == "UIRect":
                r = rect_of(c.get("fields", {}), parent)
        if not rest:
            return r
        found = find(o.get("children", []), rest, r)
        if found:
            return found
    return None


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    objects = read(sys.argv[1], [])
    for path in sys.argv[2:]:
        r = find(objects, path)
        if not r:
            sys.exit("no object %s in %s" % (path, sys.argv[1]))
        print("%d,%d" % (round(r[0] + r[2] / 2), round(H - (r[1] + r[3] / 2))))


if __name__ == "__main__":
    main()
