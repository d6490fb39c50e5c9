#!/bin/bash
# The cloud save as curl sees it, on a kelp-server of its own (--listen 127.0.0.1:0): a bad key
# is 400 "validation", a burst of requests is 429 with Retry-After, and another player cannot
# read a player's key. Usage: cloud_save_check.sh KELP_SERVER_BINARY
set -euo pipefail
server=${1:?usage: cloud_save_check.sh KELP_SERVER_BINARY}
work=$(mktemp -d)
pid=
cleanup() {
    if [[ -n $pid ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
cat >"$work/config.json" <<'JSON'
{"rate_limits": {"enabled": true}, "players": {"requests_per_minute": 10},
 "http": {"keep_alive_timeout_seconds": 1}, "password_hash": {"parallel": 2}}
JSON
"$server" --config "$work/config.json" --db "$work/kelp.db" --listen 127.0.0.1:0 \
    --port-file "$work/port" --outbox "$work/outbox" >"$work/server.log" 2>&1 &
pid=$!
for _ in $(seq 200); do [[ -s $work/port ]] && break; sleep 0.05; done
[[ -s $work/port ]] || { echo "FAIL: kelp-server did not start"; cat "$work/server.log"; exit 1; }
base="http://127.0.0.1:$(head -n1 "$work/port")"
failures=0
check() {  # check WHAT ACTUAL EXPECTED
    if [[ $2 == "$3" ]]; then echo "ok: $1"; else echo "FAIL: $1: got '$2', expected '$3'"; failures=$((failures + 1)); fi
}
sign_in() {
    curl -sS -X POST "$base/v1/players/anonymous" -H 'Content-Type: application/json' \
        -d "{\"secret\": \"$1\"}" | jq -r .accessToken
}
a=$(sign_in "first installation secret, long enough")
b=$(sign_in "second installation secret, long enough")

out=$(curl -sS -o "$work/bad" -w '%{http_code}' -X POST "$base/v1/cloud-save/items" \
    -H "Authorization: Bearer $a" -H 'Content-Type: application/json' \
    -d '{"items": {"bad key!": 1}}')
check "a bad key: status" "$out" 400
check "a bad key: kind" "$(jq -r .error.kind "$work/bad")" validation

out=$(curl -sS -o /dev/null -w '%{http_code}' -X POST "$base/v1/cloud-save/items" \
    -H "Authorization: Bearer $a" -H 'Content-Type: application/json' \
    -d '{"items": {"KELPBucks": 200}}')
check "a good save" "$out" 204
check "another player's key is not readable" \
    "$(curl -sS "$base/v1/cloud-save/items?keys=KELPBucks" -H "Authorization: Bearer $b" | jq -c .items)" '{}'
check "the player's own key" \
    "$(curl -sS "$base/v1/cloud-save/items?keys=KELPBucks" -H "Authorization: Bearer $a" | jq -c .items)" \
    '{"KELPBucks":200}'

# A burst past the ten requests a minute (three were spent above).
status=
for _ in $(seq 12); do
    status=$(curl -sS -D "$work/headers" -o "$work/limited" -w '%{http_code}' \
        "$base/v1/cloud-save/keys" -H "Authorization: Bearer $a")
    [[ $status == 429 ]] && break
done
check "a burst: status" "$status" 429
check "a burst: kind" "$(jq -r .error.kind "$work/limited")" rate_limit
retry=$(grep -i '^Retry-After:' "$work/headers" | tr -d '\r' | awk '{print $2}')
check "a burst: Retry-After given" "$([[ $retry =~ ^[0-9]+$ && $retry -ge 1 ]] && echo yes)" yes

if ((failures)); then echo "$failures failed"; exit 1; fi
echo "all passed"
