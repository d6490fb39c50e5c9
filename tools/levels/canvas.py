"""The character canvas a level is drawn on (see tmj.py for what each character means)."""

H = 18  # rows; the view shows about 17


class Canvas:
    def __init__(self, width, height=H):
        self.w, self.h = width, height
        self.g = [[" "] * width for _ in range(height)]

    def fill(self, x0, x1, top, ch="#", bottom=None):
        """Columns x0..x1-1 solid from row `top` down to the bottom (or row `bottom`)."""
        for x in range(x0, x1):
            for y in range(top, self.h if bottom is None else bottom + 1):
                self.g[y][x] = ch

    def put(self, x, y, s):
        for i, ch in enumerate(s):
            if ch != "_":
                self.g[y][x + i] = ch

    def pit(self, x0, x1):
        """A gap down to the bottom with a kill zone in its last row."""
        for x in range(x0, x1):
            for y in range(self.h):
                self.g[y][x] = " "
            self.g[self.h - 1][x] = "x"

    def rows(self):
        return ["".join(r) for r in self.g]


def edges(c):
    c.fill(0, 1, 0, "R")
    c.fill(c.w - 1, c.w, 0, "R")


def chain(c, x, row, moves, width=3, period=None):
    """Moving platforms one after the other: the first starts at column `x`, row `row`, and
    travels `moves[0]` = (dx, dy) tiles (dy down); each next one starts where the one before
    ends, beside it. Every second one starts at the far end of its way, so neighbours meet
    at every turn (they travel their ways in the same `period` of seconds, by default the
    longest way's at 2.5 tiles a second). Puts the `m`
    marks and returns the platforms for Level.platforms, from left to right."""
    out = []
    if period is None:  # the longest way at 2.5 tiles a second
        period = max((dx * dx + dy * dy) ** 0.5 for dx, dy in moves) / 2.5
    for i, (dx, dy) in enumerate(moves):
        speed = round((dx * dx + dy * dy) ** 0.5 / period, 3)
        if i % 2 == 0:
            c.put(x, row, "m")
            out.append((x, dict(path=[(0, 0), (dx, dy)], speed=speed, width=width)))
        else:
            c.put(x + dx, row + dy, "m")
            out.append((x + dx, dict(path=[(0, 0), (-dx, -dy)], speed=speed, width=width)))
        x, row = x + dx + width, row + dy
    return [p for _, p in sorted(out, key=lambda e: e[0])]
