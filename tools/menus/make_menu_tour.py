#!/usr/bin/env python3
"""Writes content/replays/menu-tour.replay, the tour of the menus played with --dev-tools: from
the start screen to the menu, test mode, a sandbox top-up, World 2 bought, character 2 bought
and equipped, level 1-1 played to the flag (by tools/level_bot), Home, World 1's levels with
1-2 open, a life and three skill shots bought, coins converted.

Every click is at a button found by its path: the game is run headless on the replay so far
(on an empty data directory, with --report) and the click goes to the centre the report's `ui`
gives for that button, once a pointer reaches it there (frames are waited until it does). So a
panel that moves only needs this script run again:

  python3 tools/menus/make_menu_tour.py \\
      --game build/release/app/kelp-game --bot build/release/tools/level_bot

The level part is the bot's: it plays the menu part written so far (--after), takes over in
level-1-1 and clicks the finish panel's Home; the rest of the menu part goes after it.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# The tour before the level: (what, argument). "click" takes a button's path, "type" a text
# typed into the field that has the keyboard, "wait" a number of empty frames, "expect" a
# button's path that must be on the screen and take a click now (nothing is added).
BEFORE_LEVEL = [
    ("click", "Menus/Probe/Play"),
    ("click", "Menus/StartMenu/Developer Tools/Developer/Test Mode"),
    ("click", "Menus/StartMenu/Buttons/KELP Bucks"),
    ("click", "KelpBucksTopup/Panel/Product 100_gold_coins"),
    ("click", "Sandbox Dialog/Dialog/Panel/Confirm"),
    ("click", "NotifPanel/Panel/OK"),
    ("click", "KelpBucksTopup/Panel/Close"),
    ("click", "Menus/StartMenu/Buttons/Play"),
    ("click", "Menus/WorldsChoose/Panel/World 2"),
    ("click", "Menus/WorldsChoose/Panel/Home"),
    ("click", "Menus/StartMenu/Buttons/Shop"),
    ("click", "CharacterChoose/Characters/Char 2"),
    ("click", "CharacterChoose/Details/Buy"),  # buys it
    ("click", "CharacterChoose/Details/Buy"),  # equips it
    ("click", "CharacterChoose/Back"),
    ("click", "Menus/StartMenu/Buttons/Play"),
    ("click", "Menus/WorldsChoose/Panel/World 1"),
    ("click", "Menus/LevelsChoose/Panel/World1/Level 1"),
]

# After the finish panel's Home.
AFTER_LEVEL = [
    ("click", "Menus/StartMenu/Buttons/Play"),
    ("click", "Menus/WorldsChoose/Panel/World 1"),
    ("wait", 30),  # World 1's levels on the screen
    ("expect", "Menus/LevelsChoose/Panel/World1/Level 2"),  # 1-2 is open now
    ("click", "Menus/LevelsChoose/Panel/Home"),
    ("click", "Menus/StartMenu/Buttons/KELP Bucks"),
    ("click", "KelpBucksTopup/Panel/Items/Life"),
    ("click", "KelpBucksTopup/Panel/Items/Shot"),
    ("click", "KelpBucksTopup/Panel/Items/Shot"),
    ("click", "KelpBucksTopup/Panel/Items/Shot"),
    ("click", "KelpBucksTopup/Panel/To Shots"),
    ("click", "KelpBucksTopup/Convert/Panel/Quantity"),
    ("type", "12"),
    ("click", "KelpBucksTopup/Convert/Panel/Buy"),
    ("click", "KelpBucksTopup/Convert/Panel/Close"),
    ("click", "KelpBucksTopup/Panel/Close"),
    ("wait", 30),
]

HEADER = "kelp-replay 2\nseed 1\nscene Start\nframes\n"
SETTLE = 10  # empty frames after each click (panels show, scenes start loading)
MAX_WAITS = 40  # times SETTLE frames waited for a button to become clickable


class Tour:
    def __init__(self, game, content, work):
        self.game, self.content, self.work = game, content, work
        self.text = HEADER
        self.runs = 0

    def report(self):
        """Plays the replay so far on an empty data directory; its report."""
        self.runs += 1
        path = os.path.join(self.work, "tour.replay")
        with open(path, "w") as f:
            f.write(self.text)
        data = os.path.join(self.work, "data-%d" % self.runs)
        out = os.path.join(self.work, "r.json")
        cmd = [self.game, "--headless", "--dev-tools", "--content", self.content, "--input",
               path, "--data-dir", data, "--report", out]
        run = subprocess.run(cmd, capture_output=True, text=True)
        shutil.rmtree(data, ignore_errors=True)
        if run.returncode != 0:
            sys.exit("kelp-game failed (%s):\n%s%s" % (" ".join(cmd), run.stdout, run.stderr))
        with open(out) as f:
            return json.load(f)

    def wait(self, frames):
        self.text += "*%d .\n" % frames if frames > 1 else ".\n"

    @staticmethod
    def reachable(rep, path):
        """The button or field at `path` when a click at its centre would reach it now."""
        ui = rep.get("ui", {})
        for b in ui.get("buttons", []) + ui.get("fields", []):
            if b.get("path") == path and b.get("interactable", True) and \
                    b.get("clickable", True):
                return b
        return None

    @staticmethod
    def fail(what, path, rep):
        sys.exit("%s %s in scene %s; the screen: %s" %
                 (what, path, rep.get("scene"), json.dumps(rep.get("ui"), indent=1)))

    def click(self, path):
        for _ in range(MAX_WAITS):
            rep = self.report()
            b = self.reachable(rep, path)
            if b:
                x, y = ("%g" % round(v, 2) for v in b["center"])
                self.text += "pd0@%s,%s\npu0@%s,%s\n" % (x, y, x, y)
                self.wait(SETTLE)
                return
            self.wait(SETTLE)
        self.fail("no clickable", path, rep)

    def expect(self, path):
        rep = self.report()
        if not self.reachable(rep, path):
            self.fail("expected a clickable", path, rep)

    def type(self, text):
        self.text += "t%s\n" % json.dumps(text)
        self.wait(SETTLE)

    def play(self, steps):
        for what, arg in steps:
            getattr(self, what)(arg)
            print("%-6s %s" % (what, arg), file=sys.stderr)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--game", default=os.path.join(ROOT, "build/release/app/kelp-game"))
    ap.add_argument("--bot", default=os.path.join(ROOT, "build/release/tools/level_bot"))
    ap.add_argument("--content", default=os.path.join(ROOT, "content"))
    ap.add_argument("--out", default=os.path.join(ROOT, "content/replays/menu-tour.replay"))
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="kelp-menu-tour-")
    try:
        tour = Tour(args.game, args.content, work)
        tour.play(BEFORE_LEVEL)
        prefix = os.path.join(work, "prefix.replay")
        with open(prefix, "w") as f:
            f.write(tour.text)
        level = os.path.join(work, "level.replay")
        bot = [args.bot, "--after", prefix, args.content, "level-1-1",
               os.path.join(args.content, "levels", "level-1-1.tmj"), level, "9000"]
        run = subprocess.run(bot, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit("the level bot did not finish (%s):\n%s%s" %
                     (" ".join(bot), run.stdout, run.stderr[-4000:]))
        print("bot    level-1-1: " + run.stdout.strip(), file=sys.stderr)
        with open(level) as f:
            tour.text = f.read()
        if not tour.text.endswith("\n"):
            tour.text += "\n"
        tour.play(AFTER_LEVEL)
        rep = tour.report()
        print("end    scene %s, %d runs" % (rep.get("scene"), tour.runs), file=sys.stderr)
        with open(args.out, "w") as f:
            f.write(tour.text)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
