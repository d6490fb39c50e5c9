#!/bin/bash
# Remakes the ad pictures of docs/screenshots, headless from shipped replays: the rewarded ad
# and the claim's cooldown (menu-ads.replay, with the developer tools for the banner buttons),
# the banner over a level (ads-banner-level.replay), and the interstitial at level 1-1's flag
# when the level is the third finished one (level-1-1.replay on a store whose "AdsCounter" is 2).
# Run from the repository after a release build (./kelp build release); GAME= picks another
# build.
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
out=${OUT:-docs/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clock=2026-12-18T08:00:00.0000000+00:00

"$game" --content content --headless --dev-tools --input content/replays/menu-ads.replay \
    --data-dir "$work/menu" --clock "$clock" \
    --screenshot "$out/ads-rewarded.png" --at-frame 150 \
    --screenshot "$out/ads-cooldown.png" --at-frame 395 >/dev/null

"$game" --content content --headless --dev-tools --input content/replays/ads-banner-level.replay \
    --data-dir "$work/banner" --screenshot "$out/ads-banner-level.png" --at-frame 180 >/dev/null

# Two finishes counted already: level 1-1's finish shows the interstitial.
"$game" --content content --headless --scene MainMenu --frames 1 --data-dir "$work/level" >/dev/null
/usr/bin/python3 - "$work/level/store.sqlite" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT OR REPLACE INTO kv VALUES('AdsCounter', 2)")
db.commit()
PY
"$game" --content content --headless --input content/replays/level-1-1.replay \
    --data-dir "$work/level" --screenshot "$out/ads-interstitial.png" --at-frame 3300 >/dev/null
