#!/usr/bin/env bash
# Builds one fuzz target with clang (address and undefined-behaviour sanitizers on) and runs it
# for a bounded time on a seed corpus of the shipped content.
#   fuzz/run-fuzz.sh tiled|replay|request|history [seconds (60)] [build folder]
# Needs clang-14 and libclang-rt-14-dev (Debian). Findings land in the build folder as crash-*,
# leak-* or timeout-* files; the script exits non-zero when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-}"
seconds="${2:-60}"
build="${3:-${TMPDIR:-/tmp}/kelp-fuzz-build}"
case "$what" in
    tiled) target=tiled_map_fuzz max_len=131072 ;;
    replay) target=replay_fuzz max_len=65536 ;;
    request) target=request_fuzz max_len=16384 ;;
    history) target=record_history_fuzz max_len=65536 ;;
    *)
        sed -n '4p' "$0" >&2
        exit 2
        ;;
esac

cc="$(command -v clang-14 || command -v clang || true)"
cxx="$(command -v clang++-14 || command -v clang++ || true)"
if [[ -z "$cc" || -z "$cxx" ]]; then
    echo "run-fuzz: clang is not installed (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_FUZZ=ON \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "$target" -j "$(nproc)"

corpus="$build/$what-corpus"
mkdir -p "$corpus"
if [[ "$what" == replay ]]; then
    cp "$root"/content/replays/*.replay "$corpus/"
elif [[ "$what" == request ]]; then
    printf '%s' '{"email":"a.b@example.com","password":"correct horse","displayName":"P"}' >"$corpus/account"
    printf '%s' '{"coins":5,"username":"Kelp","unlockedItems":"0101","rewardAdsClaimed":"0","dateAccCreated":""}' >"$corpus/record"
elif [[ "$what" == history ]]; then
    printf '%s' '2;1,1,100,1:a2,2,200,2:ab' >"$corpus/two"
else
    # Every shipped map as it is and, when Tiled is installed, with its tilesets copied in
    # (embedded tilesets go through the same code as .tsj files, so the fuzzer reaches it).
    find "$root/content" -name '*.tmj' -print0 | while IFS= read -r -d '' map; do
        name="$(basename "$map" .tmj)"
        cp "$map" "$corpus/$name.tmj"
        if command -v tiled >/dev/null 2>&1; then
            QT_QPA_PLATFORM=offscreen tiled --embed-tilesets --export-map json "$map" \
                "$corpus/$name-embedded.tmj" >/dev/null 2>&1 || true
        fi
    done
fi

cd "$build"
status=0
"$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len" \
    -print_final_stats=1 "$corpus" || status=$?
exit $status
