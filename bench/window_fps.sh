#!/usr/bin/env bash
# Frames per second of the window at 1280x720 on a virtual display, Mesa's software GL limited to 2 threads and
# the process pinned to 2 cores: plays a level from the splash (tools/level1.jsonl, with the level it picks
# replaced) with no pacing and prints the median and worst display frame of each scene, the engine frame
# (simulation) included, the process's CPU time a frame (GL's threads included: steadier than the wall clock on a
# busy machine), and the same figures for the scene's busiest second (the most moving models in view). The
# gameplay scene is the busiest view; level 15 has the most traffic.
# Usage: bash bench/window_fps.sh [--level N] [SECONDS]  (after a build; level 1 and 40 s unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
level=1
if [ "${1:-}" = "--level" ]; then
    level="${2:?--level needs a number from 1 to 15}"
    shift 2
fi
seconds="${1:-40}"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
sed "s/Select_Level\",\"arg\":1}/Select_Level\",\"arg\":$level}/" tools/level1.jsonl >"$data/play.jsonl"
LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c "${BENCH_CPUS:-0,1}" xvfb-run -a -s "-screen 0 1280x720x24" \
    ./build/bin/quorvane --fast --run-for "$seconds" --data-dir "$data" --script "$data/play.jsonl" \
    --set window_frame_stats=true --quiet --log "$data/log"
grep "window: " "$data/log" | sed 's/^[0-9.]* engine //'
