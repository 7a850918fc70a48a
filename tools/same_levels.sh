#!/usr/bin/env bash
# Plays all 15 levels headless with the autopilot (level 1's play script with the level replaced) and keeps each
# level's saved state and log, so that two builds can be compared file for file:
#   bash tools/same_levels.sh OUT_DIR [QUORVANE]          one build's files in OUT_DIR/N.prefs and OUT_DIR/N.log
#   diff -r OUT_A OUT_B                                    nothing printed: the same behaviour
# The reward stand-in server's port is written as PORT in the logs (it changes from run to run).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:?OUT_DIR}"
game="${2:-build/bin/quorvane}"
server_bin="$(dirname "$game")/quorvane-reward-server"
mkdir -p "$out"
tmp=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
"$server_bin" --port 0 --accounts tools/data/accounts.json --latest-version 1.0 >"$tmp/port" &
server=$!
for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
port=$(head -n1 "$tmp/port")
base="http://127.0.0.1:$port"
run_level() {
    local n=$1
    sed "s/Select_Level\",\"arg\":1}/Select_Level\",\"arg\":$n}/" tools/level1.jsonl >"$tmp/$n.jsonl"
    "$game" --headless --fast --run-for 330 --quiet --data-dir "$tmp/d$n" --log "$tmp/$n.log" \
        --script "$tmp/$n.jsonl" --set "RewardApiBase=$base" --set "MakerWebBase=$base"
    "$game" prefs --data-dir "$tmp/d$n" >"$out/$n.prefs"
    sed "s/127\.0\.0\.1:$port/127.0.0.1:PORT/g" "$tmp/$n.log" >"$out/$n.log"
}
# four at a time (a shared machine)
pids=()
for n in $(seq 15); do
    run_level "$n" &
    pids+=($!)
    if [ ${#pids[@]} -ge 4 ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
wait "${pids[@]}"
grep -h "autopilot: level .* \(completed\|failed\)" "$out"/*.log | sort -t' ' -k5 -n
