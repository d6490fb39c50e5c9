#!/bin/bash
# Remakes the shop and currency pictures of docs/screenshots: the shop's three tabs with
# owned, equipped, locked and KELP Bucks items, a purchase and an equip, the not-enough panel,
# the KELP Bucks panel, the sandbox's dialog with its success and cancelled results, the
# limit, and the conversion with a price and with "Amount too large". Each picture is a replay
# of pointer clicks on a store made for it. Run from the repository after a release build
# (./kelp build release); GAME= picks another build. menus.sh calls it.
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
out=${OUT:-docs/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# A store with these keys (KEY=VALUE ...), as the game would have written them.
seed_store() {
    rm -rf "$work/data"
    mkdir -p "$work/data"
    python3 - "$work/data/store.sqlite" "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID")
for kv in sys.argv[2:]:
    k, v = kv.split("=", 1)
    db.execute("INSERT INTO kv VALUES(?, ?)", (k, int(v)))
db.commit()
PY
}

# The replay being written, and how many frames it holds so far.
frames=0
start() {
    printf 'kelp-replay 2\nseed 1\nscene MainMenu\nframes\n*30 .\n' >"$work/r.replay"
    frames=30
    shots=()
}
wait_frames() { printf '*%d .\n' "$1" >>"$work/r.replay"; frames=$((frames + $1)); }
click() {  # PATH: a press and a release on the object's centre, then a few frames
    local at
    at=$(python3 tools/menus/ui_points.py main-menu "$1")
    printf 'pd0@%s\npu0@%s\n' "$at" "$at" >>"$work/r.replay"
    frames=$((frames + 2))
    wait_frames 8
}
type_text() {  # TEXT typed into the focused field
    printf 't"%s"\n' "$1" >>"$work/r.replay"
    frames=$((frames + 1))
    wait_frames 4
}
shot() { shots+=(--screenshot "$out/$1" --at-frame "$frames"); wait_frames 2; }
run() {
    wait_frames 2
    "$game" --content content --headless --input "$work/r.replay" --data-dir "$work/data" \
        "${shots[@]}" >/dev/null 2>&1
}

shop=CharacterChoose
details=$shop/Details

# The characters: 1 owned and equipped, 2 for 500 coins, bought, then equipped.
seed_store Coins=600 KELPBucks=0 Character1=1 Weapon1=1 Skill1=1
start
click Menus/StartMenu/Buttons/Shop
shot shop-characters.png
click "$shop/Characters/Char 2"
shot shop-character-locked.png
click "$details/Buy"
shot shop-character-bought.png
click "$details/Buy"
shot shop-character-equipped.png
click "$shop/Characters/Char 10"
click "$details/Buy"
shot shop-not-enough.png
run

# Weapons and skills, with KELP Bucks to spend.
seed_store Coins=900 KELPBucks=120 Character1=1 Weapon1=1 Skill1=1 Weapon2=1
start
click Menus/StartMenu/Buttons/Shop
click "$shop/Tabs/Weapons"
click "$shop/Weapons/Weapon 4"
shot shop-weapons.png
click "$shop/Tabs/Skills"
click "$shop/Skills/Skills 6"
shot shop-skills.png
run

# KELP Bucks: the panel, the sandbox's dialog, a confirmed and a cancelled purchase.
tp=KelpBucksTopup/Panel
seed_store Coins=250 KELPBucks=20
start
click "Menus/StartMenu/Buttons/KELP Bucks"
shot topup.png
click "$tp/Product 100_gold_coins"
shot topup-sandbox-dialog.png
click "Sandbox Dialog/Dialog/Panel/Confirm"
wait_frames 4
shot topup-success.png
click NotifPanel/Panel/OK
click "$tp/Product 100_gold_coins"
click "Sandbox Dialog/Dialog/Panel/Cancel"
wait_frames 4
shot topup-cancelled.png
click NotifPanel/Panel/OK
# The conversion: twelve skill shots, then a quantity whose price would wrap.
click "$tp/To Shots"
click "KelpBucksTopup/Convert/Panel/Quantity"
type_text 12
shot convert-shots.png
click "KelpBucksTopup/Convert/Panel/Close"
click "$tp/To KELP Bucks"
click "KelpBucksTopup/Convert/Panel/Quantity"
type_text 429496730
shot convert-too-large.png
run

# A top-up past the largest balance is refused before the store is asked.
seed_store KELPBucks=2147483600
start
click "Menus/StartMenu/Buttons/KELP Bucks"
click "$tp/Product 100_gold_coins"
shot topup-limit.png
run
