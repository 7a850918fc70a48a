#!/usr/bin/env bash
# Installs what is missing, builds, starts the reward stand-in server on 127.0.0.1 and plays the game headless
# against it. With no arguments the autopilot plays level 1 from the splash to the finish (tools/level1.jsonl);
# with --level N it plays level N the same way. Other arguments go to the game instead (e.g. --script FILE,
# --set KEY=VALUE; RUN_FOR=SECONDS sets the length). It prints the autopilot's progress, then the saved state.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

level=1
if [ "${1:-}" = "--level" ]; then
    level="${2:?--level needs a number from 1 to 15}"
    case "$level" in ([1-9]|1[0-5]) ;; (*) echo "--level needs a number from 1 to 15" >&2; exit 2 ;; esac
    shift 2
fi

data="${QUORVANE_DATA_DIR:-build/play-data}"
portfile=$(mktemp)
script=$(mktemp)
./build/bin/quorvane-reward-server --port 0 --accounts tools/data/accounts.json --latest-version 1.0 \
    --record build/reward-requests.jsonl >"$portfile" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$portfile" "$script"' EXIT
for _ in $(seq 100); do [ -s "$portfile" ] && break; sleep 0.05; done
port=$(head -n1 "$portfile")
base="http://127.0.0.1:$port"
echo "reward stand-in server on $base"

if [ $# -eq 0 ]; then
    # level 1's script, with the level it picks replaced
    sed "s/Select_Level\",\"arg\":1}/Select_Level\",\"arg\":$level}/" tools/level1.jsonl >"$script"
    set -- --script "$script"
    echo "the autopilot plays level $level (the whole log: build/play.log)"
fi
# In the window when there is a display (until it is closed), else headless.
mode=(--headless --fast --run-for "${RUN_FOR:-330}")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then mode=(${RUN_FOR:+--run-for "$RUN_FOR"}); fi
./build/bin/quorvane "${mode[@]}" --data-dir "$data" --log build/play.log \
    --set "RewardApiBase=$base" --set "MakerWebBase=$base" "$@" 2>&1 | grep --line-buffered "autopilot\|scene loaded"
echo "log: build/play.log"
echo "saved state ($data):"
./build/bin/quorvane prefs --data-dir "$data"
