#!/usr/bin/env bash
# Installs what is missing, builds, starts the reward stand-in server on 127.0.0.1 and plays the game headless
# against it. With no arguments it plays level 1 from the splash to the finish (tools/level1.jsonl); arguments go
# to the game instead (e.g. --script FILE, --set KEY=VALUE; RUN_FOR=SECONDS sets the length).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh

data="${QUORVANE_DATA_DIR:-build/play-data}"
portfile=$(mktemp)
./build/bin/quorvane-reward-server --port 0 --accounts tools/data/accounts.json --latest-version 1.0 \
    --record build/reward-requests.jsonl >"$portfile" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$portfile"' EXIT
for _ in $(seq 100); do [ -s "$portfile" ] && break; sleep 0.05; done
port=$(head -n1 "$portfile")
base="http://127.0.0.1:$port"
echo "reward stand-in server on $base"

if [ $# -eq 0 ]; then set -- --script tools/level1.jsonl; fi
# In the window when there is a display (until it is closed), else headless.
mode=(--headless --fast --run-for "${RUN_FOR:-45}")
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then mode=(${RUN_FOR:+--run-for "$RUN_FOR"}); fi
./build/bin/quorvane "${mode[@]}" --data-dir "$data" --log build/play.log \
    --set "RewardApiBase=$base" --set "MakerWebBase=$base" "$@"
echo "log: build/play.log"
echo "saved state ($data):"
./build/bin/quorvane prefs --data-dir "$data"
