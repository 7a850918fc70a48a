#!/usr/bin/env python3
"""Writes Heavy.json, the heavy reference level: the truck's straight 1 km road with 200 traffic cars looping on
paths beside and across its edges, 1,000 trigger zones and 200 turning props around it. Plain objects and
components only. Positions come from fixed low-discrepancy sequences, so the file is the same on every run.

    python3 bench/scenes/make_heavy.py      # rewrites bench/scenes/Heavy.json
"""
import json
import os

ROAD_END = 1000.0  # the road runs along +z from the start line to here


def v3(x, y, z):
    return [round(x, 3), round(y, 3), round(z, 3)]


def frac(i, a):
    return (i * a) % 1.0


def box(size, center=(0, 0, 0), trigger=False):
    return {"type": "CollisionBox", "size": list(size), "center": list(center), "trigger": trigger}


def model(shape, size, colour, **extra):
    m = {"type": "Model", "shape": shape, "size": list(size), "colour": colour}
    m.update(extra)
    return m


objects = [
    {"name": "Ground", "position": v3(0, -0.5, 450), "components": [box((400, 1, 1200)), model("plane", (400, 1, 1200), "#5A7D4A")]},
    {"name": "Road", "position": v3(0, 0.01, 450), "components": [model("plane", (8, 1, 1100), "#3C3C3C")]},
    {"name": "Truck", "tag": "Player", "position": v3(0, 0, 0), "components": [
        {"type": "PhysicsBody", "mass": 4000},
        box((2.5, 2.4, 7.6), (0, 1.8, 0)),
        {"type": "VehicleController", "preset": "truck"},
        model("box", (2.5, 2.4, 7.6), "#C81717", offset=[0, 1.8, 0])]},
    {"name": "ChaseCamera", "position": v3(0, 4.5, -11), "components": [
        {"type": "Camera", "fieldOfView": 60},
        {"type": "VehicleCamera", "target": "Truck", "distance": 11, "height": 4.5, "lookHeight": 2}]},
]

# Traffic: each car loops on its own long rectangle (two lanes 4 m apart) on one side of the road, at 6 to 14 m/s.
# Every eighth loop's inner lane runs along the road's edge strip, close beside the truck.
for i in range(200):
    side = -1 if i % 2 else 1
    inner = 6.0 if i % 8 == 0 else 10.0 + frac(i, 0.618034) * 50.0
    length = 120.0 + frac(i, 0.754878) * 200.0
    z0 = frac(i, 0.569840) * (ROAD_END - length)
    xa, xb = side * inner, side * (inner + 4.0)
    corners = [(xa, z0), (xa, z0 + length), (xb, z0 + length), (xb, z0)]
    objects.append({"name": "Path%d" % i, "children": [
        {"name": "P%d" % c, "position": v3(x, 0.8, z)} for c, (x, z) in enumerate(corners)]})
    start = frac(i, 0.377) * length
    objects.append({"name": "Car%d" % i, "tag": "TrafficCar", "position": v3(xa, 0.8, z0 + start), "components": [
        {"type": "PhysicsBody", "mass": 1000, "kinematic": True},
        box((1.8, 1.4, 4.0)),
        {"type": "PathFollower", "path": "Traffic/Path%d" % i, "speed": round(6.0 + frac(i, 0.412) * 8.0, 2)},
        model("box", (1.8, 1.4, 4.0), "#2050C0")]})

# Trigger zones: one in ten across the road (the truck drives through them), the rest beside it, many over the
# traffic lanes.
for i in range(1000):
    z = frac(i, 0.618034) * ROAD_END
    if i % 10 == 0:
        x, size = 0.0, (8, 3, 4)
    else:
        x = (1 if i % 2 else -1) * (5.0 + frac(i, 0.754878) * 55.0)
        size = (4 + frac(i, 0.3) * 6, 3, 4 + frac(i, 0.7) * 6)
    objects.append({"name": "Zone%d" % i, "position": v3(x, 1.5, z), "components": [
        box(size, trigger=True), model("box", size, "#40C040", opacity=0.25, shadow=False)]})

# Turning props by the roadside: signs above head height with a solid panel, each at its own rate.
for i in range(200):
    side = 1 if i % 2 else -1
    z = frac(i, 0.618034) * ROAD_END
    objects.append({"name": "Sign%d" % i, "position": v3(side * (6.5 + frac(i, 0.41) * 3), 4.5, z), "components": [
        box((2, 1, 0.1)),
        model("box", (2, 1, 0.1), "#E0C020"),
        {"type": "AutoRotator", "axis": [0, 1, 0], "speed": round(30 + frac(i, 0.754878) * 120, 1)}]})

# The cars' paths sit under one parent, as a level's props would.
paths = [o for o in objects if o["name"].startswith("Path")]
objects = [o for o in objects if not o["name"].startswith("Path")]
objects.insert(4, {"name": "Traffic", "children": paths})

out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Heavy.json")
with open(out, "w") as f:
    f.write('{"objects": [\n')
    f.write(",\n".join("  " + json.dumps(o, separators=(", ", ": ")) for o in objects))
    f.write("\n]}\n")
