#!/bin/bash
# Remakes docs/screenshots/equipment.png: the ten characters of the shop in level 1-1, each
# with the weapon and skill of its own id, just after a shot and a strike (row by row, ids 1 to
# 5 then 6 to 10). Run from the repository after a release build (./kelp build release); GAME=
# picks another build. The store of each run gets the three equipped ids before the level opens.
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
out=${OUT:-docs/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Walk a little, shoot, strike; the picture is taken while the slash and the shot show.
printf 'kelp-replay 1\nseed 1\nscene level-1-1\nframes\n*130 .\n+D\n*24 D\n-D\n*6 .\n+F\n-F\n*6 .\n+X\n-X\n*30 .\n' \
    >"$work/show.replay"
pictures=()
for id in 1 2 3 4 5 6 7 8 9 10; do
    data="$work/data-$id"
    "$game" --content content --headless --scene level-1-1 --frames 0 --data-dir "$data" >/dev/null 2>&1
    python3 - "$data/store.sqlite" "$id" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for key in ("choosenCharacterID", "choosenWeaponID", "choosenSkillID"):
    db.execute("INSERT OR REPLACE INTO kv VALUES (?, ?)", (key, int(sys.argv[2])))
db.commit()
PY
    "$game" --content content --headless --input "$work/show.replay" --data-dir "$data" \
        --screenshot "$work/$id.png" --at-frame 172 >/dev/null 2>&1
    pictures+=("$work/$id.png")
done
python3 tools/screenshots/contact_sheet.py "$out/equipment.png" 40 150 96 64 3 5 "${pictures[@]}"
