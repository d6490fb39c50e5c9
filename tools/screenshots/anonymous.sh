#!/bin/bash
# Remakes docs/screenshots/anonymous-sign-in.png: the Developer section's anonymous panel after
# its login (the name the service gave "Tolo"), two test saves and a load, on the service core
# in the game's data directory. Run from the repository after a release build (./kelp build
# release); GAME= picks another build. The clicks are at the panel's buttons as
# content/templates/menu-anonymous.json places them (Anonymous login at (410,80), Save at
# (410,98), Load at (410,116) of the 480 x 270 screen, origin top left): after moving them,
# look at the picture again. The waits (400 frames) leave the in-process service time to answer.
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
out=${OUT:-docs/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
{
    printf 'kelp-replay 2\nseed 1\nscene MainMenu\nframes\n*20 .\n'
    for xy in 410,80 410,98 410,98 410,116; do
        printf 'pd0@%s\npu0@%s\n*400 .\n' "$xy" "$xy"
    done
} >"$work/anonymous.replay"
"$game" --content content --headless --dev-tools --input "$work/anonymous.replay" \
    --data-dir "$work/data" --screenshot "$out/anonymous-sign-in.png" --at-frame 1620 \
    --report "$work/report.json" >/dev/null 2>&1
echo "$out/anonymous-sign-in.png"
