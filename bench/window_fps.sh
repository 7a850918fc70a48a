#!/usr/bin/env bash
# Frames per second of the window at 1280x720 on a virtual display, Mesa's software GL limited to 2 threads and
# the process pinned to 2 cores: plays level 1 from the splash (tools/level1.jsonl) with no pacing and prints the
# median and worst display frame of each scene, the engine frame (simulation) included. The gameplay scene is the
# busiest view. Usage: bash bench/window_fps.sh [SECONDS]  (after a build)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-40}"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c 0,1 xvfb-run -a -s "-screen 0 1280x720x24" \
    ./build/bin/quorvane --fast --run-for "$seconds" --data-dir "$data" --script tools/level1.jsonl \
    --set window_frame_stats=true --quiet --log "$data/log"
grep "window: " "$data/log" | sed 's/^[0-9.]* engine //'
