#!/usr/bin/env bash
# The web page beside the desktop window, on this machine: time from navigation to the first drawn frame, median
# and worst time between animation frames while the autopilot plays level 1 (headless chromium, SwiftShader's
# software WebGL 2), the download (.wasm, .js, .data: raw and gzip); then the window's own figures for the same
# level (bench/window_fps.sh). Usage: bash bench/web_fps.sh [SECONDS]  (after bash tools/web_test.sh or tools/web.sh
# and the tests' npm install)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
[ -f build-web/quorvane.wasm ] || bash tools/web.sh
portfile=$(mktemp)
build/bin/quorvane-reward-server --port 0 --accounts tools/data/accounts.json --latest-version 1.0 \
    --serve-dir build-web >"$portfile" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -f "$portfile"' EXIT
for _ in $(seq 100); do [ -s "$portfile" ] && break; sleep 0.05; done
port=$(head -n1 "$portfile")

echo "download:"
total=0; totalgz=0
for f in quorvane.wasm quorvane.data quorvane.js index.html; do
    raw=$(stat -c %s "build-web/$f"); gz=$(gzip -9c "build-web/$f" | wc -c)
    total=$((total + raw)); totalgz=$((totalgz + gz))
    printf '  %-14s %9d bytes, %9d gzip\n' "$f" "$raw" "$gz"
done
printf '  %-14s %9d bytes, %9d gzip (%.1f MB gzip)\n' all "$total" "$totalgz" "$(awk -v b="$totalgz" 'BEGIN { print b / 1048576 }')"

echo "web page (headless chromium, SwiftShader, 1280x720), level 1 for $seconds s of game time:"
node bench/web_fps.mjs "http://127.0.0.1:$port/" "$seconds" |
    sed 's/^/  /'
echo "desktop window (Mesa llvmpipe, 2 threads, xvfb), level 1 from the splash:"
bash bench/window_fps.sh "$((seconds + 12))" | sed 's/^/  /'
