#!/usr/bin/env bash
# Frames per second of the window at 1280x720 on a virtual display, Mesa's software GL limited to 2 threads and
# the process pinned to 2 cores: plays a level from the splash (tools/level1.jsonl, with the level it picks
# replaced) with no pacing and prints the median and worst display frame of each scene, the engine frame
# (simulation) included, the process's CPU time a frame (GL's threads included: steadier than the wall clock on a
# busy machine), and the same figures for the scene's busiest second (the most moving models in view). The
# gameplay scene is the busiest view; level 15 has the most traffic.
# Last, the share of the bench's cores other processes took meanwhile.
# Usage: bash bench/window_fps.sh [--level N] [SECONDS]  (after a build; level 1 and 40 s unless told;
#        BENCH_ARGS="--frame-times FILE" adds the game's options)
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
cpus="${BENCH_CPUS:-0,1}"
# Busy clock ticks of the bench's cores, from /proc/stat (user, nice, system, irq, softirq, steal).
busy() { awk -v list=",$cpus," '$1 ~ /^cpu[0-9]/ && index(list, "," substr($1, 4) ",") {s += $2 + $3 + $4 + $7 + $8 + $9}
    END {print s}' /proc/stat; }
before=$(busy)
start=$EPOCHREALTIME
TIMEFORMAT="%U %S"
{ time LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c "$cpus" xvfb-run -a -s "-screen 0 1280x720x24" \
    ./build/bin/quorvane --fast --run-for "$seconds" --data-dir "$data" --script "$data/play.jsonl" \
    --set window_frame_stats=true --quiet --log "$data/log" ${BENCH_ARGS:-}; } 2>"$data/cpu"
after=$(busy)
grep "window: " "$data/log" | sed 's/^[0-9.]* engine //'
# What else ran on the bench's cores meanwhile (other processes' builds and tests on a shared machine): their
# share of the cores' time, next to the game's (its virtual display included). A worst frame is read against it.
read -r user sys < <(tail -n1 "$data/cpu")
awk -v b="$before" -v a="$after" -v u="$user" -v s="$sys" -v t0="$start" -v t1="$EPOCHREALTIME" -v n="$(echo "$cpus" | tr ',' '\n' | wc -l)" \
    -v hz="$(getconf CLK_TCK)" -v c="$cpus" 'BEGIN { wall = (t1 - t0) * n; busy = (a - b) / hz; other = busy - u - s; if (other < 0) other = 0
    printf "bench cores %s over %.0f s: the game %.0f %%, other processes %.0f %% of their time\n", c, t1 - t0, 100 * (u + s) / wall, 100 * other / wall }'
