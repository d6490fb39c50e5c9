#!/usr/bin/env bash
# Builds the replay fuzz target with clang (address and undefined-behaviour sanitizers on) and
# runs it for a bounded time on a seed corpus of the shipped replays.
#   fuzz/run-replay-fuzz.sh [seconds (60)] [build folder]
# Needs clang-14 and libclang-rt-14-dev (Debian). Findings land in the build folder as crash-*,
# leak-* or timeout-* files; the script exits non-zero when there is one.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
build="${2:-${TMPDIR:-/tmp}/kelp-fuzz-build}"

cc="$(command -v clang-14 || command -v clang || true)"
cxx="$(command -v clang++-14 || command -v clang++ || true)"
if [[ -z "$cc" || -z "$cxx" ]]; then
    echo "run-replay-fuzz: clang is not installed (apt-get install clang-14 libclang-rt-14-dev)" >&2
    exit 2
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELP_FUZZ=ON \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target replay_fuzz -j "$(nproc)"

corpus="$build/replay-corpus"
mkdir -p "$corpus"
cp "$root"/content/replays/*.replay "$corpus/"

cd "$build"
status=0
"$build/fuzz/replay_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -print_final_stats=1 "$corpus" || status=$?
exit $status
