#!/usr/bin/env bash
# Installs what is missing, builds, starts the reward stand-in server on 127.0.0.1 and plays the game headless
# against it. Extra arguments go to the game (e.g. --script FILE, --run-for 60, --set KEY=VALUE).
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

./build/bin/quorvane --headless --fast --run-for "${RUN_FOR:-30}" --data-dir "$data" --log build/play.log \
    --set "RewardApiBase=$base" --set "MakerWebBase=$base" "$@"
echo "saved state ($data):"
./build/bin/quorvane prefs --data-dir "$data"
