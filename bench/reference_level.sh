#!/usr/bin/env bash
# Frame costs on one core (CPU 0), from the game's own --frame-times files, medians over several runs:
#   - the heavy reference level (bench/scenes/Heavy.json, played by bench/scenes/heavy.jsonl for 45 s): per frame,
#     Bullet's own time (its step, the trigger overlap queries and the bounding boxes the game moved) and the rest
#     (engine and scripts), their ratio, and how many times faster than real time it simulates;
#   - level 1 headless (tools/level1.jsonl to its end, 95 s against the reward stand-in server): times faster than
#     real time, from the frames, and from the whole process less a run of no frames (start-up and exit).
# With a second game binary (built from another commit) level 1's process times are taken for both, in turn.
#
#   bash bench/reference_level.sh [RUNS] [OTHER_QUORVANE]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-7}"
other="${2:-}"
game=build/bin/quorvane
level1_seconds=95  # tools/level1.jsonl plays level 1 to the end in this time
tmp=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$tmp"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# One frame-times file: median Bullet and rest microseconds per frame after the first second, and the run's speed
# (simulated seconds over the wall time of all its frames).
summary() {
    awk 'NR > 60 {print $5; print $3 - $5 > "/dev/stderr"}' "$1" 2>"$tmp/rest" | median >"$tmp/bullet.m"
    median <"$tmp/rest" >"$tmp/rest.m"
    awk '{wall += $3} END {printf "%.0f\n", NR / 60 / (wall / 1e6)}' "$1" >"$tmp/speed"
    echo "$(cat "$tmp/bullet.m") $(cat "$tmp/rest.m") $(cat "$tmp/speed")"
}

echo "heavy reference level, $runs runs on CPU 0 (per-frame medians, microseconds)"
for i in $(seq "$runs"); do
    taskset -c 0 "$game" --headless --fast --run-for 45 --quiet --data-dir "$tmp/heavy" --scenes bench/scenes \
        --script bench/scenes/heavy.jsonl --frame-times "$tmp/heavy.txt"
    summary "$tmp/heavy.txt" | tee -a "$tmp/heavy.runs" | awk '{printf "  run: bullet %.1f  rest %.1f  ratio %.3f  %sx real time\n", $1, $2, $2 / $1, $3}'
done
awk '{print $1}' "$tmp/heavy.runs" | median >"$tmp/b"
awk '{print $2}' "$tmp/heavy.runs" | median >"$tmp/r"
awk '{print $3}' "$tmp/heavy.runs" | median >"$tmp/s"
awk -v b="$(cat "$tmp/b")" -v r="$(cat "$tmp/r")" -v s="$(cat "$tmp/s")" \
    'BEGIN {printf "  median: bullet %.1f  rest %.1f  ratio %.3f  %sx real time\n", b, r, r / b, s}'

"$game-reward-server" --port 0 --accounts tools/data/accounts.json --latest-version 1.0 >"$tmp/port" &
server=$!
for _ in $(seq 100); do [ -s "$tmp/port" ] && break; sleep 0.05; done
base="http://127.0.0.1:$(head -n1 "$tmp/port")"
level1() {  # BINARY SECONDS [EXTRA...]: one run, prints its whole-process wall seconds
    local bin=$1 seconds=$2
    shift 2
    rm -rf "$tmp/l1"
    local t0 t1
    t0=$(date +%s%N)
    taskset -c 0 "$bin" --headless --fast --run-for "$seconds" --quiet --data-dir "$tmp/l1" --scenes scenes \
        --script tools/level1.jsonl --set "RewardApiBase=$base" --set "MakerWebBase=$base" "$@"
    t1=$(date +%s%N)
    echo "scale=4; ($t1 - $t0) / 1000000000" | bc
}

echo "level 1 headless, $runs runs on CPU 0"
for i in $(seq "$runs"); do
    level1 "$game" "$level1_seconds" --frame-times "$tmp/l1.txt" >>"$tmp/l1.process"
    level1 "$game" 0 >>"$tmp/l1.start"
    awk '{wall += $3} END {printf "%.0f\n", NR / 60 / (wall / 1e6)}' "$tmp/l1.txt" >>"$tmp/l1.frames"
    if [ -n "$other" ]; then
        level1 "$other" "$level1_seconds" >>"$tmp/other.process"
        level1 "$other" 0 >>"$tmp/other.start"
    fi
done
report() {  # NAME PROCESS-FILE START-FILE
    awk -v p="$(median <"$2")" -v s="$(median <"$3")" -v n="$1" -v t="$level1_seconds" 'BEGIN {
        printf "  %s: whole process %.1f ms (%.0fx real time), of which start-up and exit %.1f ms; the frames %.1f ms (%.0fx real time)\n",
               n, p * 1000, t / p, s * 1000, (p - s) * 1000, t / (p - s)}'
}
echo "  median: ${game}: $(median <"$tmp/l1.frames")x real time in its frames (its own frame times)"
report "$game" "$tmp/l1.process" "$tmp/l1.start"
[ -n "$other" ] && report "$other" "$tmp/other.process" "$tmp/other.start"
true
