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
