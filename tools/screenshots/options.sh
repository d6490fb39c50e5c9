#!/bin/bash
# Remakes the options panel pictures of docs/screenshots from content/replays/options-rebinding.replay:
# a key moved from one action to another (its old line says where it went), and a line waiting for
# its new key. Run from the repository after a build (GAME defaults to the release one).
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
data=$(mktemp -d)
"$game" --content content --headless --input content/replays/options-rebinding.replay \
    --data-dir "$data" --screenshot docs/screenshots/options-rebinding.png --at-frame 265 \
    --screenshot docs/screenshots/options-waiting-for-a-key.png --at-frame 300 >/dev/null 2>&1
rm -rf "$data"
