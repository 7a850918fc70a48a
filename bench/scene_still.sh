#!/usr/bin/env bash
# The scene's drawing alone, held still: the town seen from behind a truck-sized box at the first crossing of level
# 15's route (the chase camera's height and angle), no UI, 1280x720 on a virtual display, Mesa's llvmpipe on 2
# threads pinned to 2 cores. Every frame draws the same picture, so a change to the renderer can be judged without
# the menus, the ad or the autopilot's route in the way.
#   bash bench/scene_still.sh [BINARY...]                 frame medians (window_frame_stats) of 3 s, each binary in turn
#   bash bench/scene_still.sh --instructions [BINARY...]  instructions a frame under cachegrind (GL's threads
#                                                          included): runs of 15 and 35 frames, the difference / 20;
#                                                          steady to about 1 % on a busy machine where wall times move
#                                                          by 30 % (about 2 minutes a binary)
# BENCH_CPUS=a,b picks the cores (11,12 unless told).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=frames
if [ "${1:-}" = "--instructions" ]; then
    mode=instructions
    shift
fi
[ $# -gt 0 ] || set -- build/bin/quorvane
cpus="${BENCH_CPUS:-11,12}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/scenes"
cp -r scenes/levels scenes/prefabs scenes/assets.json "$work/scenes/"
echo '{"scenes": [{"name": "Still", "file": "Still.json"}]}' >"$work/scenes/build.json"
cat >"$work/scenes/Still.json" <<'EOF'
{"objects": [
  {"name": "Town", "prefab": "levels/Town.json"},
  {"name": "Truck", "position": [133.5, 0, 242.5], "rotation": [0, -90, 0], "components": [
     {"type": "Model", "size": [2.4, 1.2, 8], "offset": [0, 1.0, 0], "colour": "#8A8D91"},
     {"type": "Model", "size": [2.4, 2.2, 2.2], "offset": [0, 2.2, 3], "colour": "#F2F2F2"}]},
  {"name": "Eye", "position": [147.5, 10, 242.5], "rotation": [23, -90, 0],
   "components": [{"type": "Camera", "fieldOfView": 60}]}
]}
EOF

run() {  # BINARY SECONDS CPUS [WRAPPER...]
    local bin=$1 seconds=$2 cores=$3
    shift 3
    local data
    data=$(mktemp -d -p "$work")
    LP_NUM_THREADS=2 SDL_AUDIODRIVER=dummy taskset -c "$cores" xvfb-run -a -s "-screen 0 1280x720x24" \
        "$@" "$bin" --fast --run-for "$seconds" --data-dir "$data" --scenes "$work/scenes" \
        --set window_frame_stats=true --quiet --log "$data/log" >"$data/out" 2>&1
    if [ "$mode" = frames ]; then
        grep "window: scene 'Still'" "$data/log" | sed 's/^[0-9.]* engine window: //'
    else
        grep "I *refs" "$data/out" | tail -1 | sed 's/.*refs: *//; s/,//g'
    fi
}

for bin in "$@"; do
    if [ "$mode" = frames ]; then
        echo "$bin: $(run "$bin" 3 "$cpus")"
    else
        # The two runs at once, one core each: instruction counts do not depend on the cores' speed.
        first=${cpus%%,*} second=${cpus##*,}
        run "$bin" 0.25 "$first" valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null >"$work/short" &
        run "$bin" 0.5833 "$second" valgrind --tool=cachegrind --cache-sim=no --cachegrind-out-file=/dev/null >"$work/long" &
        wait
        echo "$bin: $(( ($(cat "$work/long") - $(cat "$work/short")) / 20 / 1000000 )) M instructions a frame"
    fi
done
