#!/bin/bash
# Remakes the menu pictures of docs/screenshots: the start screen while its probe waits, with
# Play offered, and after a failed probe (KELP_PROBE_FAULT=fail); the menu's start menu with and
# without the Developer section; the world panel on a fresh store (locks and prices), with the
# KELP Bucks of the test mode (both worlds affordable) and after buying World 2; World 1's
# levels (only the first open) and World 2's (locked while its scenes are not in the game);
# the help panel. Run from the repository after a release build (./kelp build release); GAME=
# picks another build. The clicks are at the buttons' places in content/scenes/menu-home.json
# and content/templates/menu-developer.json: after moving a button, look at the pictures again.
set -euo pipefail
game=${GAME:-build/release/app/kelp-game}
out=${OUT:-docs/screenshots}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shots REPLAY [ENV=VALUE ...] -- [GAME OPTION ...] -- FILE FRAME [FILE FRAME ...]
shots() {
    local replay=$1; shift
    local env=() opts=() args=()
    while [[ $1 != -- ]]; do env+=("$1"); shift; done; shift
    while [[ $1 != -- ]]; do opts+=("$1"); shift; done; shift
    while (($#)); do args+=(--screenshot "$out/$1" --at-frame "$2"); shift 2; done
    rm -rf "$work/data"
    env "${env[@]}" "$game" --content content --headless --input "$replay" --data-dir "$work/data" \
        "${opts[@]}" "${args[@]}" >/dev/null 2>&1
}
# A replay of SCENE: "wait N" waits N frames, "click X Y" clicks at a point of the 480 x 270
# screen (origin top left), "key NAME" presses a menu key.
replay() {
    local file=$1 scene=$2; shift 2
    {
        printf 'kelp-replay 2\nseed 1\nscene %s\nframes\n' "$scene"
        while (($#)); do
            case $1 in
                wait) printf '*%s .\n' "$2"; shift 2 ;;
                click) printf 'pd0@%s,%s\npu0@%s,%s\n' "$2" "$3" "$2" "$3"; shift 3 ;;
                key) printf '+key:%s\n' "$2"; shift 2 ;;
            esac
        done
    } >"$file"
}
replay "$work/start.replay" Start wait 20
shots "$work/start.replay" -- -- probe-connecting.png 0 probe-play.png 10
shots "$work/start.replay" KELP_PROBE_FAULT=fail -- -- probe-no-connection.png 10
# Menu places: Play (240,131), World n (75/185/295/405,129), world panel Home (240,217), level l
# (135/205/275/345,135), developer Test mode (410,232), How to play (240,212).
replay "$work/menu.replay" MainMenu wait 10 \
    click 240 131 wait 10 \
    click 75 129 wait 10 \
    key Escape wait 5 click 240 217 wait 5 \
    click 410 232 wait 5 click 240 131 wait 10 \
    click 185 129 wait 10 \
    click 185 129 wait 10 \
    key Escape wait 5 click 240 217 wait 5 click 240 212 wait 20
shots "$work/menu.replay" -- -- menu-start.png 8
shots "$work/menu.replay" -- --dev-tools -- menu-developer.png 8 menu-worlds.png 20 \
    menu-levels-world-1.png 32 menu-worlds-affordable.png 64 menu-worlds-bought.png 76 \
    menu-levels-world-2.png 88 menu-help.png 115
