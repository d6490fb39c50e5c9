"""The look of each world: its tileset, its backdrop and the pictures tmj.py puts in its maps.

Every world's tileset has the same tiles in the same places (tmj.py's G_* numbers): what
differs is the sprite each tile draws. World 1's `tiles.tsj` is kept as Tiled saved it; the
others are written from it by `write_tileset`, with their own sprites, and their pictures are
drawn from those sprites by tileset_picture.py."""
import json
import os

import tileset_picture


class Theme:
    def __init__(self, name, tileset, backdrop, back_tint, water, platform, sprites=None):
        self.name = name
        self.tileset = tileset      # the .tsj beside the maps
        # Strips that ride with the camera, far to near: (object base name, sprite, width and
        # height in tiles, copies, sorting layer, scroll factor, colour or "", sink in tiles).
        self.backdrop = backdrop
        self.back_tint = back_tint  # the tint of the rocks in the distance ("Back" layer)
        self.water = water          # (sprite, colour) of the strip over a water channel
        self.platform = platform    # sprites of a moving platform: left, middle, right
        self.sprites = sprites      # World 1 sprite -> this world's, for its tileset


def tile_map(prefix):
    """World 1's tile sprites and a world's own of the same shapes (see content/sprites)."""
    own = {
        "tile-grass-left": "top-left", "tile-grass": "top", "tile-grass-right": "top-right",
        "tile-dirt": "body", "tile-dirt-1": "body-1", "tile-rock": "rock", "tile-rock-moss": "rock-top",
        "tile-sand": "sand", "tile-platform": "plank", "tile-platform-left": "plank-left",
        "tile-platform-mid": "plank-mid", "tile-platform-right": "plank-right",
        "tile-sand-slope": "sand-slope", "tile-sand-slope-low": "sand-slope-low",
        "tile-sand-slope-high": "sand-slope-high",
        "deco-kelp": "deco-%s-tall", "deco-rock": "deco-%s-low", "bg-sea": "bg-%s-sea",
    }
    return {k: (v % prefix if "%s" in v else f"{prefix}-{v}") for k, v in own.items()}


THEMES = {
    1: Theme("kelp", "tiles.tsj",
             [("Kelp Far", "bg-kelp-far", 6, 5, 6, "Far", 0.25, "#c0d8f0ff", 0.6),
              ("Kelp Mid", "bg-kelp-mid", 8, 6, 4, "Middle", 0.5, "", 0.2)],
             "#b0c8d8", ("bg-floor", "#c080c0ff"),
             ("tile-platform-left", "tile-platform-mid", "tile-platform-right")),
    2: Theme("reef", "reef.tsj",
             [("Light Rays", "bg-reef-rays", 8, 6, 4, "Far", 0.1, "", -4.5),
              ("Vents Far", "bg-reef-far", 6, 5, 6, "Far", 0.25, "#c8d0f0ff", 0.8),
              ("Coral Mid", "bg-reef-mid", 8, 6, 4, "Middle", 0.5, "", 0.3)],
             "#9088b8", ("bg-reef-floor", "#e0a0a0ff"),
             ("reef-plank-left", "reef-plank-mid", "reef-plank-right"), tile_map("reef")),
    3: Theme("cliffs", "cliffs.tsj",
             [("Cliffs Far", "bg-cliffs-far", 6, 5, 6, "Far", 0.25, "#d8e4f4ff", 3),
              ("Clouds", "bg-cliffs-mid", 8, 6, 4, "Middle", 0.5, "", 1)],
             "#c8c0b0", ("bg-cliffs-floor", "#ffffffff"),
             ("cliffs-plank-left", "cliffs-plank-mid", "cliffs-plank-right"), tile_map("cliffs")),
}


def write_tileset(theme, levels_dir):
    """Writes a world's tileset from World 1's, with its own sprites, and draws its picture."""
    path = os.path.join(levels_dir, theme.tileset)
    if theme.sprites:
        with open(os.path.join(levels_dir, THEMES[1].tileset)) as f:
            ts = json.load(f)
        stem = os.path.splitext(theme.tileset)[0]
        ts["name"], ts["image"] = stem, stem + ".png"
        for tile in ts["tiles"]:
            for p in tile.get("properties", []):
                if p["name"] == "sprite":
                    p["value"] = theme.sprites[p["value"]]
        with open(path, "w") as f:
            json.dump(ts, f, indent=1)
            f.write("\n")
    tileset_picture.draw(path)
