#!/usr/bin/env bash
# Every shipped level headless, as a whole process from its start to the level's end, on one core (taskset -c CPU):
# the autopilot plays level N from the splash (tools/level1.jsonl with level N picked) against a reward stand-in
# server of its own on 127.0.0.1. A first run finds the simulated moment the level is decided (the autopilot's
# "completed" or "failed" line in the log); the timed runs stop there, and times faster than real time is those
# simulated seconds over the wall seconds of the whole process (start-up, splash, menus, load, play and exit).
# Then the level-load frame: the wall time of the frame in which the gameplay scene loads (its --frame-times line
# at the moment of the log's "scene loaded: Game Play"), from short runs of its own. Medians with min-max, and the
# machine's load. With a second game binary the two run in turn (A B A B ...), and each level's log and saved state
# from the two are compared: the same inputs must give the same run.
#
#   bash bench/levels.sh [RUNS] [OTHER_QUORVANE]     (CPU=0, LEVELS="1 2 ... 15")
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-5}"
other="${2:-}"
cpu="${CPU:-0}"
levels="${LEVELS:-$(seq -s ' ' 1 15)}"
game=build/bin/quorvane
server=build/bin/quorvane-reward-server
tmp=$(mktemp -d)
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$tmp"' EXIT

median() {  # FILE: "median (min-max)" of its numbers
    sort -g "$1" | awk -v f="${2:-%.1f}" '{v[NR] = $1} END {
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        printf f " (" f "-" f ")", m, v[1], v[NR] }'
}

serve() {  # starts a fresh stand-in server; sets $base
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    rm -f "$tmp/port"
    "$server" --port 0 --accounts tools/data/accounts.json --latest-version 1.0 >"$tmp/port" 2>/dev/null &
    pid=$!
    for _ in $(seq 200); do [ -s "$tmp/port" ] && break; sleep 0.02; done
    base="http://127.0.0.1:$(head -n1 "$tmp/port")"
}

# BINARY LEVEL SECONDS OUT [EXTRA...]: one run into the folder OUT (log, saved state); prints its wall seconds.
play() {
    local bin=$1 level=$2 seconds=$3 out=$4 t0 t1
    shift 4
    rm -rf "$out"
    mkdir -p "$out"
    sed "s/Select_Level\",\"arg\":1}/Select_Level\",\"arg\":$level}/" tools/level1.jsonl >"$out/script.jsonl"
    serve
    t0=$EPOCHREALTIME
    taskset -c "$cpu" "$bin" --headless --fast --run-for "$seconds" --quiet --data-dir "$out/data" \
        --log "$out/log" --script "$out/script.jsonl" --set "RewardApiBase=$base" --set "MakerWebBase=$base" "$@"
    t1=$EPOCHREALTIME
    "$bin" prefs --data-dir "$out/data" >"$out/saved"
    awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.4f\n", b - a}'
}

echo "load before: $(uptime)"
bins=("$game")
[ -n "$other" ] && bins+=("$other")
for level in $levels; do
    play "$game" "$level" 400 "$tmp/find" >/dev/null
    decided=$(grep -m1 -E "autopilot: level $level (completed|failed)" "$tmp/find/log" | cut -d' ' -f1)
    if [ -z "$decided" ]; then
        echo "level $level: not decided within 400 s"
        continue
    fi
    loaded=$(grep -m1 "scene loaded: Game Play" "$tmp/find/log" | cut -d' ' -f1)
    outcome=$(grep -m1 -oE "autopilot: level $level (completed|failed)[^,]*" "$tmp/find/log" | sed 's/autopilot: //')
    for i in "${!bins[@]}"; do rm -f "$tmp/$i.wall" "$tmp/$i.load"; done
    for r in $(seq "$runs"); do
        for i in "${!bins[@]}"; do
            play "${bins[$i]}" "$level" "$decided" "$tmp/run$i" >>"$tmp/$i.wall"
            if [ "$r" = 1 ]; then cp "$tmp/run$i/log" "$tmp/log$i"; cp "$tmp/run$i/saved" "$tmp/saved$i"; fi
            play "${bins[$i]}" "$level" "$(awk -v t="$loaded" 'BEGIN {print t + 0.1}')" "$tmp/load$i" \
                --frame-times "$tmp/load$i.times" >/dev/null
            awk -v t="$loaded" '$2 == t {printf "%.2f\n", $3 / 1000}' "$tmp/load$i.times" >>"$tmp/$i.load"
        done
    done
    echo "level $level: $outcome; decided at $decided s (the gameplay scene loads at $loaded s), $runs runs on CPU $cpu"
    for i in "${!bins[@]}"; do
        awk -v s="$decided" '{printf "%.0f\n", s / $1}' "$tmp/$i.wall" >"$tmp/$i.speed"
        awk '{printf "%.1f\n", $1 * 1000}' "$tmp/$i.wall" >"$tmp/$i.ms"
        echo "  ${bins[$i]}: whole process $(median "$tmp/$i.ms") ms, $(median "$tmp/$i.speed" %d)x real time;" \
            "level-load frame $(median "$tmp/$i.load" %.2f) ms"
    done
    if [ -n "$other" ]; then
        if cmp -s "$tmp/log0" "$tmp/log1" && cmp -s "$tmp/saved0" "$tmp/saved1"; then
            echo "  the same log ($(wc -l <"$tmp/log0") lines) and saved state from both"
        else
            echo "  DIFFERENT runs:"
            diff "$tmp/log0" "$tmp/log1" | head -5 || true
            diff "$tmp/saved0" "$tmp/saved1" | head -3 || true
        fi
    fi
done
echo "load after: $(uptime)"
