#!/usr/bin/env python3
"""Writes the harbour town, the fifteen levels and their prefabs as scene files.

    python3 tools/levels/build_levels.py [--out DIR]      (DIR defaults to the repository's scenes/)

The town (levels/Town.json), each level (levels/LevelN.json) and the shared pieces (prefabs/*.json) come out of
one description, so the roads, the zones on them and the autopilot's waypoints always agree. What each level holds
is in plan.json beside this script (see levels.py for its fields); the town, the vehicles and the pieces are in the
modules next to it. Edit them and run the script again.
"""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep the source folder free of caches

from levels import build_level, load_plan  # noqa: E402
from prefabs import prefabs  # noqa: E402
from scene import write_scene  # noqa: E402
from town import town  # noqa: E402
from vehicles import truck_with_boards  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "scenes"), help="folder to write the scenes into")
    args = ap.parse_args()
    out = args.out
    plan = load_plan()
    prefabs(out)
    write_scene(out, "prefabs/Truck.json", truck_with_boards(plan))
    write_scene(out, "levels/Town.json", town())
    table = []
    for n, L in enumerate(plan, 1):
        root, route, t, p, g = build_level(n, L)
        write_scene(out, "levels/Level%d.json" % n, root)
        table.append((n, L["limit"], route, t, p, g, L["load"], L["unload"]))
    print("level limit route(m) traffic(zones) pedestrians gates load unload")
    for n, lim, route, (cars, zones), p, g, lo, un in table:
        print("%5d %5d %8.0f %7d (%d) %10d %5d %4s %6s" % (n, lim, route, cars, zones, p, g, lo, un))


if __name__ == "__main__":
    main()
