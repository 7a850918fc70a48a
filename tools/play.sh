#!/usr/bin/env bash
# Installs what is missing, builds, and plays the game headless for 30 simulated seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
data="${QUORVANE_DATA_DIR:-build/play-data}"
./build/bin/quorvane --headless --fast --run-for "${RUN_FOR:-30}" --data-dir "$data" --log build/play.log "$@"
echo "saved state:"
./build/bin/quorvane prefs --data-dir "$data"
