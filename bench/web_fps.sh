#!/usr/bin/env bash
# The web page beside the desktop window, on this machine, both pinned to the same cores (CORES, 0,1 by default)
# with software GL: time from navigation to the first drawn frame (and when each step of the start was reached),
# median and worst time between animation frames while the autopilot plays LEVEL (headless chromium, SwiftShader's
# software WebGL 2), the download (.wasm, .js, .data: raw and gzip); then the window's figures for the same level
# (Mesa llvmpipe on 2 threads, xvfb, no pacing: each display frame's cost, the engine frame included) and its first
# picture (counted from starting the virtual display, which a desktop does not pay). Prints the load before and after.
# Usage: bash bench/web_fps.sh [SECONDS] [LEVEL]  (after bash tools/web_test.sh, or tools/web.sh and the tests' npm
# install; LEVEL 1 by default, 15 is the heaviest)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
level="${2:-1}"
cores="${CORES:-0,1}"
[ -f build-web/quorvane.wasm ] || bash tools/web.sh
tmp=$(mktemp -d)
build/bin/quorvane-reward-server --port 0 --accounts tools/data/accounts.json --latest-version 1.0 \
    --serve-dir build-web >"$tmp/port" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
port=$(head -n1 "$tmp/port")
echo "load before: $(uptime)"

echo "download:"
total=0; totalgz=0
for f in quorvane.wasm quorvane.data quorvane.js index.html; do
    raw=$(stat -c %s "build-web/$f"); gz=$(gzip -9c "build-web/$f" | wc -c)
    total=$((total + raw)); totalgz=$((totalgz + gz))
    printf '  %-14s %9d bytes, %9d gzip\n' "$f" "$raw" "$gz"
done
printf '  %-14s %9d bytes, %9d gzip (%.1f MB gzip)\n' all "$total" "$totalgz" "$(awk -v b="$totalgz" 'BEGIN { print b / 1048576 }')"

echo "web page (headless chromium, SwiftShader, 1280x720, cores $cores), level $level for $seconds s of game time:"
taskset -c "$cores" node bench/web_fps.mjs "http://127.0.0.1:$port/" "$seconds" "$level" | sed 's/^/  /'

echo "desktop window (Mesa llvmpipe, 2 threads, xvfb, cores $cores), level $level from the splash:"
# tools/level1.jsonl with the level it picks replaced, as tools/play.sh does
sed "s/Select_Level\",\"arg\":1}/Select_Level\",\"arg\":$level}/" tools/level1.jsonl >"$tmp/level.jsonl"
start=$EPOCHREALTIME
LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x720x24" \
    ./build/bin/quorvane --fast --run-for "$((seconds + 10))" --data-dir "$tmp/data" --script "$tmp/level.jsonl" \
    --set window_frame_stats=true --set ads_fill=false --quiet --log "$tmp/log"
shown=$(sed -n 's/.*window: first picture at \([0-9.]*\) s of the wall clock/\1/p' "$tmp/log")
awk -v a="$start" -v s="${shown:-0}" 'BEGIN { if (s > 0) printf "  first picture %.0f ms after the virtual display and the game were started\n", (s - a) * 1000 }'
grep "window: scene" "$tmp/log" | sed 's/^[0-9.]* engine /  /'
echo "load after: $(uptime)"
