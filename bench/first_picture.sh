#!/usr/bin/env bash
# The first window picture: wall milliseconds from the game's process start to its first picture on screen, the
# window at 1280x720 on one virtual display for all runs, Mesa's software GL on 2 threads (LP_NUM_THREADS=2) and
# the process pinned to 2 cores, the game paced as a player starts it. The picture's moment is the game's own log
# line (with the setting window_frame_stats) against the clock read just before the process starts. Two kinds:
#   - first start: Mesa's shader cache empty (a folder of its own each run), as on a machine that never ran it;
#   - warm: the cache the run before left.
# Also the whole process of that one-frame run (start, first picture, exit). Medians with min-max, and the load.
# With a second game binary the two run in turn (A B A B ...); a binary that does not log its first picture shows
# only its whole process.
#
#   bash bench/first_picture.sh [RUNS] [OTHER_QUORVANE]     (CORES=0,1 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${QV_BENCH_DISPLAY:-}" ]; then
    exec env QV_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x720x24" bash "$0" "$@"
fi
runs="${1:-9}"
other="${2:-}"
cores="${CORES:-0,1}"
game=build/bin/quorvane
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# NAME FILE: "NAME: median M ms (min-max)" of the numbers in FILE (one a line; negatives left out).
stats() {
    awk '$1 >= 0' "$2" | sort -g | awk -v n="$1" '{v[NR] = $1} END {
        if (NR == 0) { printf "  %s: -\n", n; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf "  %s: median %.1f ms (%.1f-%.1f), %d runs\n", n, m, v[1], v[NR], NR }'
}

# BINARY CACHE: one run; appends its first picture and whole process milliseconds to files named after the binary.
one() {
    local bin=$1 cache=$2 tag=$3 data t0 t1 shown
    data=$(mktemp -d -p "$tmp")
    t0=$EPOCHREALTIME
    MESA_SHADER_CACHE_DIR="$cache" LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c "$cores" "$bin" \
        --run-for 0.0167 --data-dir "$data/d" --quiet --log "$data/log" --set window_frame_stats=true
    t1=$EPOCHREALTIME
    shown=$(sed -n 's/.*window: first picture at \([0-9.]*\) s of the wall clock/\1/p' "$data/log")
    awk -v a="$t0" -v s="${shown:--1}" 'BEGIN {printf "%.1f\n", (s > 0) ? (s - a) * 1000 : -1}' >>"$tmp/$tag.picture"
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f\n", (b - a) * 1000}' >>"$tmp/$tag.process"
    rm -rf "$data"
}

echo "load before: $(uptime)"
bins=("$game")
[ -n "$other" ] && bins+=("$other")
for i in "${!bins[@]}"; do
    mkdir -p "$tmp/warm$i"
    one "${bins[$i]}" "$tmp/warm$i" "warmup$i"  # fills the warm cache
done
for _ in $(seq "$runs"); do
    for i in "${!bins[@]}"; do
        cold=$(mktemp -d -p "$tmp")
        one "${bins[$i]}" "$cold" "cold$i"
        rm -rf "$cold"
        one "${bins[$i]}" "$tmp/warm$i" "warm$i"
    done
done
echo "load after: $(uptime)"
# Each run of the first binary over the second's run beside it: on a machine whose speed drifts, the ratio holds.
ratios() {  # NAME KIND FIGURE
    paste "$tmp/${2}0.$3" "$tmp/${2}1.$3" | awk '$1 > 0 && $2 > 0 {printf "%.3f\n", $1 / $2}' | sort -g |
        awk -v n="$1" '{v[NR] = $1} END { if (NR == 0) exit
            m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "  %s: median %.3f (%.3f-%.3f)\n", n, m, v[1], v[NR] }'
}
for i in "${!bins[@]}"; do
    echo "${bins[$i]} (cores $cores, LP_NUM_THREADS=2, 1280x720):"
    stats "first start, first picture" "$tmp/cold$i.picture"
    stats "warm, first picture" "$tmp/warm$i.picture"
    stats "first start, whole one-frame process" "$tmp/cold$i.process"
    stats "warm, whole one-frame process" "$tmp/warm$i.process"
done
if [ -n "$other" ]; then
    echo "the first over the second, run by run:"
    ratios "first start, first picture" cold picture
    ratios "warm, first picture" warm picture
    ratios "first start, whole one-frame process" cold process
    ratios "warm, whole one-frame process" warm process
fi
