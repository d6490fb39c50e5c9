#!/bin/bash
# Remakes the level pictures of docs/screenshots from the shipped replays, every world: each
# level with its enemies at work. Run from the repository after a release build (./kelp build release).
# The frames are chosen by eye; after re-recording a replay, look at the pictures again.
set -euo pipefail
game=build/release/app/kelp-game
out=docs/screenshots
shots() {  # LEVEL FILE FRAME [FILE FRAME ...]
    local level=$1; shift
    local args=() data
    while (($#)); do args+=(--screenshot "$out/$1" --at-frame "$2"); shift 2; done
    data=$(mktemp -d)
    "$game" --content content --headless --input "content/replays/$level.replay" --data-dir "$data" "${args[@]}" >/dev/null 2>&1
    rm -rf "$data"
}
shots level-1-1 level-1-1.png 1500
shots level-1-2 level-1-2.png 880 enemies-gull.png 3050
shots level-1-3 level-1-3.png 990 enemies-lava-ball.png 3700
shots level-1-4 level-1-4.png 4500 enemies-jellyfish.png 4620 enemies-snail-crab.png 2950
# World 2, the deep reef: rafts, currents of vent bubbles, lava in the chimneys.
shots level-2-1 level-2-1.png 574
shots level-2-2 level-2-2.png 2561 reef-rafts.png 4850
shots level-2-3 level-2-3.png 2108
# World 3, the sea cliffs: chains of platforms, spiders under the planks, stone throwers.
shots level-3-1 level-3-1.png 2799 enemies-stone-thrower.png 4553
shots level-3-2 level-3-2.png 1180 enemies-cliff-spider.png 3389
shots level-3-3 level-3-3.png 6024
# The boss fights: on the giant crab's back, striking the vent golem, the storm gull diving.
shots level-1-4 boss-1-fight.png 5100
shots level-2-4 boss-2-fight.png 5800
shots level-3-4 boss-3-fight.png 7222
