#!/bin/bash
# Remakes the panel pictures of docs/screenshots: the start card, the HUD, the pause panel with
# its selected button (as it opens, and after one press of Down), the finish tally and its
# buttons from the tour replay, and the game-over panel of a level whose clock ran out. Run
# from the repository after a release build (./kelp build release); GAME= picks another build.
# The frames are chosen by eye; after changing a panel or the tour, look at the pictures again.
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
out=${OUT:-docs/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shots() {  # REPLAY FILE FRAME [FILE FRAME ...]
    local replay=$1; shift
    local args=()
    while (($#)); do args+=(--screenshot "$out/$1" --at-frame "$2"); shift 2; done
    rm -rf "$work/data"
    "$game" --content content --headless --input "$replay" --data-dir "$work/data" "${args[@]}" >/dev/null 2>&1
}
shots content/replays/flow-fixture-tour.replay start-screen.png 60 play-hud.png 180 pause.png 230 \
    finish-tally.png 1000 finish-buttons.png 1500
# Paused in level 1-1, then Down: the selection moves to Options.
printf 'kelp-replay 1\nseed 1\nscene level-1-1\nframes\n*200 .\n+Escape\n*20 .\n+Down\n*20 .\n' >"$work/pause.replay"
shots "$work/pause.replay" pause-level-1-1.png 240
# Nothing pressed until the clock runs out: the lives count down, then the buttons.
printf 'kelp-replay 1\nseed 1\nscene flow-fixture\nframes\n*7600 .\n' >"$work/time-up.replay"
shots "$work/time-up.replay" game-over-count.png 7400 game-over-buttons.png 7500
