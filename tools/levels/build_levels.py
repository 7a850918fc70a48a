#!/usr/bin/env python3
"""Writes the harbour town, the fifteen levels and their prefabs as scene files.

    python3 tools/levels/build_levels.py      (from the repository root)

The town (scenes/levels/Town.json), each level (scenes/levels/LevelN.json) and the shared pieces
(scenes/prefabs/*.json) come out of this one description, so the roads, the zones on them and the autopilot's
waypoints always agree. Every level's plan is in LEVELS below: its legs as points on the road grid, its variants of
loading and unloading, its traffic crossings, pedestrians, gates and guides. Edit it here and run the script again.
"""
import json
import math
import os

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCENES = os.path.join(ROOT, "scenes")
GRID = 120.0  # metres between the town's crossings
ROAD = 10.0  # road width
LANE = 2.5  # lane centre, right of the road's centre line
FILLET = 11.0  # radius the autopilot's lanes take round a corner

# ---- palette ----
ASPHALT, WHITE, YELLOW, KERB, GRASS, EARTH = "#4A4E54", "#F4F4F0", "#F2C230", "#B8B8B0", "#7DAF5A", "#B59A6A"
WALLS = ["#D9C5A0", "#C9D6DF", "#E3B5A4", "#A9BFA8"]
ROOFS = ["#8A6A4A", "#5E6E7A", "#9A5A4A", "#5F7560"]
GREEN, BLUE, GOLD, ORANGE = "#3CCB7F", "#3A8DDE", "#F2C230", "#FF8C1A"
TYRE, RIM, GLASS, PAVEMENT, WATER, CONCRETE = "#2B2B2E", "#C8CCD0", "#9FC7DA", "#A7A49C", "#3D7BA6", "#9C9A94"


def r3(v):
    return [round(float(x), 3) for x in v]


# ---- scene-entry helpers ----

def obj(name, pos=None, rot=None, comps=None, children=None, shown=True, tag=""):
    o = {"name": name}
    if tag:
        o["tag"] = tag
    if not shown:
        o["shown"] = False
    if pos is not None and any(abs(x) > 1e-9 for x in pos):
        o["position"] = r3(pos)
    if rot is not None and any(abs(x) > 1e-9 for x in rot):
        o["rotation"] = r3(rot)
    if comps:
        o["components"] = comps
    if children:
        o["children"] = children
    return o


def model(shape, size, colour=None, offset=None, opacity=None, material=None, shadow=None, wheel=None):
    m = {"type": "Model", "shape": shape, "size": r3(size)}
    if offset is not None and any(abs(x) > 1e-9 for x in offset):
        m["offset"] = r3(offset)
    if material:
        m["material"] = material
    elif colour:
        m["colour"] = colour
    if opacity is not None:
        m["opacity"] = opacity
    if shadow is not None:
        m["shadow"] = shadow
    if wheel is not None:
        m["wheel"] = wheel
    return m


def boxc(size, center=None, trigger=False):
    c = {"type": "CollisionBox", "size": r3(size)}
    if center is not None and any(abs(x) > 1e-9 for x in center):
        c["center"] = r3(center)
    if trigger:
        c["trigger"] = True
    return c


def inst(name, prefab, pos=None, rot=None, overrides=None, shown=None, children=None, tag=None):
    o = {"name": name, "prefab": prefab}
    if pos is not None:
        o["position"] = r3(pos)
    if rot is not None:
        o["rotation"] = r3(rot)
    if shown is not None:
        o["shown"] = shown
    if tag is not None:
        o["tag"] = tag
    if overrides:
        o["overrides"] = overrides
    if children:
        o["children"] = children
    return o


def waypoints(points, prefix="P"):
    return [obj(prefix + str(i), p) for i, p in enumerate(points)]


def dump_entry(o, indent, out):
    """One object a line, children nested below, as the game's scene files are written."""
    pad = " " * indent
    kids = o.get("children")
    head = {k: v for k, v in o.items() if k != "children"}
    text = json.dumps(head, separators=(", ", ": "))
    if not kids:
        out.append(pad + text)
        return
    out.append(pad + text[:-1] + ', "children": [')
    for i, k in enumerate(kids):
        dump_entry(k, indent + 2, out)
        if i + 1 < len(kids):
            out[-1] += ","
    out.append(pad + "]}")


def write_scene(rel, root):
    path = os.path.join(SCENES, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out = ['{"objects": [']
    dump_entry(root, 2, out)
    out.append("]}")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


# ---- geometry ----

def add(a, b):
    return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]


def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def mul(a, s):
    return [a[0] * s, a[1] * s, a[2] * s]


def length(a):
    return math.sqrt(a[0] ** 2 + a[1] ** 2 + a[2] ** 2)


def norm(a):
    n = length(a)
    return [a[0] / n, a[1] / n, a[2] / n]


def right_of(d):
    return [d[2], 0.0, -d[0]]


def yaw_of(d):
    """The rotation about y (degrees) that turns +z to face d."""
    return math.degrees(math.atan2(d[0], d[2]))


def G(i, j):
    return [i * GRID, 0.0, j * GRID]


def lane_path(points, radius=FILLET, step_deg=15):
    """The right-hand lane along road centre-line points, its corners rounded to `radius`."""
    segs = []
    for a, b in zip(points, points[1:]):
        d = norm(sub(b, a))
        off = mul(right_of(d), LANE)
        segs.append((add(a, off), add(b, off), d))
    out = [segs[0][0]]
    for (a1, b1, d1), (a2, b2, d2) in zip(segs, segs[1:]):
        corner = b1 if abs(d1[0] * d2[0] + d1[2] * d2[2]) > 0.999 else None
        if corner is None:
            # the two offset lines meet at a1 + d1 t
            den = d1[0] * d2[2] - d1[2] * d2[0]
            t = ((a2[0] - a1[0]) * d2[2] - (a2[2] - a1[2]) * d2[0]) / den
            corner = add(a1, mul(d1, t))
            turn = math.acos(max(-1, min(1, d1[0] * d2[0] + d1[2] * d2[2])))
            tan_len = radius * math.tan(turn / 2)
            p_in, p_out = sub(corner, mul(d1, tan_len)), add(corner, mul(d2, tan_len))
            side = 1 if den > 0 else -1  # which way it turns
            n_in = mul(right_of(d1), -side)
            centre = add(p_in, mul(n_in, radius))
            out.append(p_in)
            a0 = math.atan2(p_in[2] - centre[2], p_in[0] - centre[0])
            a1_ = math.atan2(p_out[2] - centre[2], p_out[0] - centre[0])
            da = (a1_ - a0 + math.pi) % (2 * math.pi) - math.pi
            n = max(2, int(abs(math.degrees(da)) / step_deg))
            for k in range(1, n):
                a = a0 + da * k / n
                out.append([centre[0] + radius * math.cos(a), 0.0, centre[2] + radius * math.sin(a)])
            out.append(p_out)
        else:
            out.append(corner)
    out.append(segs[-1][1])
    return [r3(p) for p in out]


def path_length(pts):
    return sum(length(sub(b, a)) for a, b in zip(pts, pts[1:]))


# ---- the town ----

ROADS_X = [-2, -1, 0, 1, 2]  # streets running north-south at these x (grid units)
ROADS_Z = [-2, -1, 0, 1, 2]  # and east-west at these z


def town():
    kids = []
    # Ground: grass over the whole map, one collider for everything at street level.
    kids.append(obj("Ground", [0, 0, 0], comps=[boxc([2000, 1, 2000], [0, -0.5, 0]),
                                                 model("box", [900, 0.2, 900], GRASS, [0, -0.1, 0], shadow=False)]))
    # Sea south of the docks.
    kids.append(obj("Sea", [0, -0.3, -420], comps=[model("box", [900, 0.1, 300], WATER, shadow=False)]))
    roads = []
    lo, hi = -2 * GRID - 30, 2 * GRID + 30
    for gx in ROADS_X:  # north-south streets
        x = gx * GRID
        roads.append(obj("NS%+d" % gx, [x, 0.0, 0], comps=[
            model("box", [ROAD, 0.04, hi - lo], ASPHALT, [0, 0.02, 0], shadow=False),
            model("box", [0.25, 0.01, hi - lo], YELLOW, [0, 0.045, 0], shadow=False),
            model("box", [0.2, 0.01, hi - lo], WHITE, [-ROAD / 2 + 0.4, 0.045, 0], shadow=False),
            model("box", [0.2, 0.01, hi - lo], WHITE, [ROAD / 2 - 0.4, 0.045, 0], shadow=False),
            model("box", [0.3, 0.15, hi - lo], KERB, [-ROAD / 2 - 0.15, 0.075, 0], shadow=False),
            model("box", [0.3, 0.15, hi - lo], KERB, [ROAD / 2 + 0.15, 0.075, 0], shadow=False),
            model("box", [3.5, 0.12, hi - lo], PAVEMENT, [-ROAD / 2 - 2.05, 0.06, 0], shadow=False),
            model("box", [3.5, 0.12, hi - lo], PAVEMENT, [ROAD / 2 + 2.05, 0.06, 0], shadow=False)]))
    for gz in ROADS_Z:  # east-west streets, a touch higher so their asphalt covers the crossings
        z = gz * GRID
        roads.append(obj("EW%+d" % gz, [0, 0.005, z], comps=[
            model("box", [hi - lo, 0.04, ROAD], ASPHALT, [0, 0.02, 0], shadow=False),
            model("box", [hi - lo, 0.01, 0.25], YELLOW, [0, 0.045, 0], shadow=False),
            model("box", [hi - lo, 0.01, 0.2], WHITE, [0, 0.045, -ROAD / 2 + 0.4], shadow=False),
            model("box", [hi - lo, 0.01, 0.2], WHITE, [0, 0.045, ROAD / 2 - 0.4], shadow=False),
            model("box", [hi - lo, 0.15, 0.3], KERB, [0, 0.075, -ROAD / 2 - 0.15], shadow=False),
            model("box", [hi - lo, 0.15, 0.3], KERB, [0, 0.075, ROAD / 2 + 0.15], shadow=False),
            model("box", [hi - lo, 0.12, 3.5], PAVEMENT, [0, 0.06, -ROAD / 2 - 2.05], shadow=False),
            model("box", [hi - lo, 0.12, 3.5], PAVEMENT, [0, 0.06, ROAD / 2 + 2.05], shadow=False)]))
    # Crossings: clear asphalt with stop lines and zebra stripes on each arm.
    for gx in ROADS_X:
        for gz in ROADS_Z:
            c = G(gx, gz)
            parts = [model("box", [ROAD + 0.6, 0.05, ROAD + 0.6], ASPHALT, [0, 0.03, 0], shadow=False)]
            for k in range(5):
                o = -3.6 + k * 1.8
                parts.append(model("box", [0.9, 0.01, 2.4], WHITE, [o, 0.056, ROAD / 2 + 2.0], shadow=False))
                parts.append(model("box", [0.9, 0.01, 2.4], WHITE, [o, 0.056, -ROAD / 2 - 2.0], shadow=False))
                parts.append(model("box", [2.4, 0.01, 0.9], WHITE, [ROAD / 2 + 2.0, 0.056, o], shadow=False))
                parts.append(model("box", [2.4, 0.01, 0.9], WHITE, [-ROAD / 2 - 2.0, 0.056, o], shadow=False))
            roads.append(obj("X%+d%+d" % (gx, gz), c, comps=parts))
    kids.append(obj("Roads", children=roads))

    # Blocks between the streets, each with its district's look.
    blocks = []
    for bi in range(-2, 2):
        for bj in range(-2, 2):
            x0, z0 = bi * GRID, bj * GRID
            cx, cz = x0 + GRID / 2, z0 + GRID / 2
            blocks.append(block(bi, bj, cx, cz))
    kids.append(obj("Blocks", children=blocks))
    kids.append(docks())
    kids.append(farm())
    return obj("Town", children=kids)


def building(name, pos, size, colour_i, yaw=0, flat_roof=False):
    w, h, d = size
    roof = model("box", [w + 0.4, 0.4, d + 0.4], ROOFS[colour_i], [0, h + 0.2, 0]) if flat_roof else \
        model("wedge", [w + 0.6, 2.5, d + 0.6], ROOFS[colour_i], [0, h + 1.25, 0])
    parts = [boxc([w, h, d], [0, h / 2, 0]), model("box", [w, h, d], WALLS[colour_i], [0, h / 2, 0]), roof]
    # a door and a row of windows on the street side
    parts.append(model("box", [1.4, 2.4, 0.1], "#5A4636", [0, 1.2, d / 2 + 0.05], shadow=False))
    for k in range(int(w // 4)):
        x = -w / 2 + 2 + k * 4
        if abs(x) > 1.5:
            parts.append(model("box", [1.4, 1.2, 0.1], GLASS, [x, min(h - 1.2, 4.2), d / 2 + 0.05], shadow=False))
    return obj(name, pos, [0, yaw, 0], parts)


def tree(name, pos, big=False):
    s = 1.4 if big else 1.0
    return obj(name, pos, comps=[boxc([0.5 * s, 3 * s, 0.5 * s], [0, 1.5 * s, 0]),
                                 model("cylinder", [0.5 * s, 3 * s, 0.5 * s], "#6B4A2E", [0, 1.5 * s, 0]),
                                 model("sphere", [3.2 * s, 3.2 * s, 3.2 * s], "#4F8A3C", [0, 3.8 * s, 0])])


def block(bi, bj, cx, cz):
    """Buildings set back 14 m from every street, so zones, yards and turnarounds on the kerbs stay clear."""
    name = "B%+d%+d" % (bi, bj)
    kids = []
    inner = GRID / 2 - 14  # half the buildable square
    k = (bi * 7 + bj * 3) % 4
    if bi >= 1 and bj <= 0:  # building site: fenced yard, cranes, site huts
        kids.append(obj("Yard", [cx, 0.02, cz], comps=[model("box", [2 * inner, 0.04, 2 * inner], EARTH, shadow=False)]))
        for s, (dx, dz, w, d) in enumerate([(0, inner, 2 * inner, 0.2), (0, -inner, 2 * inner, 0.2),
                                             (inner, 0, 0.2, 2 * inner), (-inner, 0, 0.2, 2 * inner)]):
            kids.append(obj("Fence%d" % s, [cx + dx, 0, cz + dz], comps=[
                boxc([w, 2, d], [0, 1, 0]), model("box", [w, 2, d], "#E08A2E", [0, 1, 0])]))
        kids.append(obj("Crane", [cx + 10, 0, cz - 8], comps=[
            boxc([2, 30, 2], [0, 15, 0]), model("box", [1.6, 30, 1.6], "#F2C230", [0, 15, 0]),
            model("box", [28, 1.2, 1.2], "#F2C230", [6, 30, 0]), model("box", [3, 3, 3], "#6A6A6A", [-8, 28.5, 0])]))
        for h in range(3):
            kids.append(building("Hut%d" % h, [cx - 20 + h * 9, 0, cz + 18], [7, 3, 3.5], (k + h) % 4, flat_roof=True))
        for p in range(6):
            kids.append(obj("Pipes%d" % p, [cx - 15 + p * 5, 0, cz - 18], comps=[
                boxc([4, 1.2, 1.2], [0, 0.6, 0]), model("cylinder", [1.2, 4, 1.2], "#8C8C8C", [0, 0.6, 0])],
                rot=[0, 0, 90]))
    elif bi >= 1 and bj >= 1:  # rail yard: tracks, wagons, a shed
        kids.append(obj("Ballast", [cx, 0.02, cz], comps=[model("box", [2 * inner, 0.05, 2 * inner], "#8E8778", shadow=False)]))
        for t in range(4):
            z = cz - 24 + t * 14
            kids.append(obj("Track%d" % t, [cx, 0.06, z], comps=[
                model("box", [2 * inner, 0.12, 0.12], "#6E6E6E", [0, 0, -0.72], shadow=False),
                model("box", [2 * inner, 0.12, 0.12], "#6E6E6E", [0, 0, 0.72], shadow=False)]))
            for wgn in range(2 + t % 2):
                kids.append(obj("Wagon%d_%d" % (t, wgn), [cx - 30 + wgn * 18 + t * 3, 0, z], comps=[
                    boxc([14, 3.6, 2.8], [0, 2.4, 0]), model("box", [14, 3.2, 2.8], ["#8C3B2E", "#2F5C7A", "#6B6B3A"][(t + wgn) % 3], [0, 2.6, 0]),
                    model("box", [13, 0.6, 2.2], "#2B2B2E", [0, 0.7, 0])]))
        kids.append(building("Shed", [cx, 0, cz + 32], [60, 8, 14], k, flat_roof=True))
    elif bj == -2:  # warehouses along the docks road
        for h in range(3):
            kids.append(building("Warehouse%d" % h, [cx - 30 + h * 30, 0, cz], [24, 9, 60], (k + h) % 4, flat_roof=True))
    else:  # houses round a courtyard; the market square in the middle of the old town
        if (bi, bj) == (0, 0):
            kids.append(obj("Square", [cx, 0.03, cz], comps=[model("box", [2 * inner, 0.06, 2 * inner], "#CDBFA6", shadow=False)]))
            kids.append(obj("Fountain", [cx, 0, cz], comps=[boxc([6, 1, 6], [0, 0.5, 0]),
                                                             model("cylinder", [6, 1, 6], "#BFB7A8", [0, 0.5, 0]),
                                                             model("cylinder", [1, 3, 1], "#BFB7A8", [0, 1.5, 0])]))
            for s in range(8):
                a = s * math.pi / 4
                kids.append(obj("Stall%d" % s, [cx + 24 * math.cos(a), 0, cz + 24 * math.sin(a)], [0, -math.degrees(a), 0], [
                    boxc([3, 2.2, 2], [0, 1.1, 0]), model("box", [3, 1.1, 2], "#8A6A4A", [0, 0.55, 0]),
                    model("wedge", [3.4, 0.8, 2.4], ["#D7263D", "#F2F2F2", "#3A8DDE", "#F2C230"][s % 4], [0, 2.4, 0])]))
        else:
            n = 0
            for side in range(4):
                for h in range(3):
                    along = -inner + 8 + h * (2 * inner - 16) / 2
                    w, hgt, d = 14 - (h % 2) * 3, 7 + ((bi + bj + h + side) % 3) * 3, 10
                    if side == 0:
                        pos, yaw = [cx + along, 0, cz - inner + d / 2], 180
                    elif side == 1:
                        pos, yaw = [cx + along, 0, cz + inner - d / 2], 0
                    elif side == 2:
                        pos, yaw = [cx - inner + d / 2, 0, cz + along], -90
                    else:
                        pos, yaw = [cx + inner - d / 2, 0, cz + along], 90
                    if side >= 2 and abs(along) > inner - 12:
                        continue  # the corners are taken by the other two rows
                    kids.append(building("House%d" % n, pos, [w, hgt, d], (k + n) % 4, yaw))
                    n += 1
            kids.append(tree("Tree", [cx, 0, cz], big=True))
    # street trees on the block's corners
    for t, (dx, dz) in enumerate([(-1, -1), (1, -1), (-1, 1), (1, 1)]):
        kids.append(tree("Corner%d" % t, [cx + dx * (GRID / 2 - 11), 0, cz + dz * (GRID / 2 - 11)]))
    return obj(name, children=kids)


def docks():
    """The quay south of the docks road: bollards, container stacks and two cranes."""
    kids = [obj("Quay", [0, 0.02, -2 * GRID - 22], comps=[model("box", [560, 0.04, 34], CONCRETE, shadow=False)]),
            obj("QuayEdge", [0, 0, -2 * GRID - 39], comps=[boxc([560, 1.2, 1], [0, 0.6, 0]),
                                                           model("box", [560, 1.2, 1], "#7A776F", [0, 0.6, 0])])]
    colours = ["#C0392B", "#2E86C1", "#27AE60", "#D68910", "#7D3C98"]
    n = 0
    for s in range(-4, 5):
        x = s * 55 + 20
        for h in range(1 + (s * 7) % 3):
            kids.append(obj("Containers%d" % n, [x, h * 2.6, -2 * GRID - 30], comps=[
                boxc([12, 2.6, 2.5], [0, 1.3, 0]), model("box", [12, 2.6, 2.5], colours[(n + h) % 5], [0, 1.3, 0])]))
            n += 1
    for c, x in enumerate([-150, 90]):
        kids.append(obj("DockCrane%d" % c, [x, 0, -2 * GRID - 32], comps=[
            boxc([1.5, 24, 1.5], [-5, 12, 0]), boxc([1.5, 24, 1.5], [5, 12, 0]),
            model("box", [1.5, 24, 1.5], "#D7263D", [-5, 12, 0]), model("box", [1.5, 24, 1.5], "#D7263D", [5, 12, 0]),
            model("box", [12, 2, 30], "#D7263D", [0, 24, -6])]))
    return obj("Docks", children=kids)


def farm():
    """Fields and a barn north of the ring road."""
    kids = []
    for f in range(4):
        kids.append(obj("Field%d" % f, [-180 + f * 120, 0.02, 2 * GRID + 70], comps=[
            model("box", [100, 0.04, 110], ["#C9B458", "#8DB360", "#B59A6A", "#9CC25A"][f], shadow=False)]))
    kids.append(building("Barn", [-60, 0, 2 * GRID + 50], [18, 7, 12], 2))
    kids.append(building("Farmhouse", [60, 0, 2 * GRID + 40], [12, 6, 10], 0))
    for s, x in enumerate([-180, -60, 60, 180]):
        kids.append(obj("Fence%d" % s, [x, 0, 2 * GRID + 16], comps=[
            boxc([100, 1.1, 0.2], [0, 0.55, 0]), model("box", [100, 1.1, 0.15], "#8A6A4A", [0, 0.55, 0])]))
    return obj("Farm", children=kids)


# ---- vehicles ----

def wheel_objs(track, front, rear, radius, width):
    out = []
    for i, (x, z) in enumerate([(-track, front), (track, front), (-track, rear), (track, rear)]):
        out.append(obj("Wheel%d" % i, [x, radius, z], [0, 0, 90], [
            model("cylinder", [2 * radius, width, 2 * radius], TYRE, wheel=i),
            model("cylinder", [1.2 * radius, width + 0.04, 1.2 * radius], RIM, wheel=i)]))
    return out


def truck_model():
    """The truck as it looks: cab, flat bed with side rails, wheels; body parts take the menu's colour."""
    parts = [
        model("box", [2.5, 2.3, 3.3], None, [0, 2.05, 2.25], material="TruckBody"),  # cab
        model("box", [1.2, 0.3, 8.6], "#2B2B2E", [0, 0.75, -0.4]),  # chassis beams
        model("box", [2.2, 0.9, 0.06], GLASS, [0, 2.6, 3.92], shadow=False),  # windscreen
        model("box", [0.06, 0.8, 1.4], GLASS, [-1.27, 2.6, 2.9], shadow=False),
        model("box", [0.06, 0.8, 1.4], GLASS, [1.27, 2.6, 2.9], shadow=False),
        model("box", [2.6, 0.4, 0.25], "#2B2B2E", [0, 0.8, 3.95]),  # bumper
        model("box", [0.4, 0.25, 0.06], "#FFF3C0", [-0.9, 1.2, 3.93], shadow=False),  # lamps
        model("box", [0.4, 0.25, 0.06], "#FFF3C0", [0.9, 1.2, 3.93], shadow=False),
        model("box", [2.5, 0.4, 5.1], "#5A5E63", [0, BED - 0.2, -2.05]),  # bed
        model("box", [0.12, 0.5, 5.1], None, [-1.19, BED + 0.25, -2.05], material="TruckBody"),  # side rails
        model("box", [0.12, 0.5, 5.1], None, [1.19, BED + 0.25, -2.05], material="TruckBody"),
        model("box", [2.5, 1.0, 0.15], None, [0, 1.8, 0.45], material="TruckBody"),  # headboard
        model("box", [0.5, 0.2, 0.06], "#D7263D", [-0.9, 0.9, -4.63], shadow=False),  # tail lamps
        model("box", [0.5, 0.2, 0.06], "#D7263D", [0.9, 0.9, -4.63], shadow=False),
    ]
    return obj("TruckModel", comps=parts, children=wheel_objs(1.05, 2.4, -2.2, 0.5, 0.45))


RAMP_LEN = 3.9
BED = 1.15  # height of the bed's floor


def ramp(with_physics):
    """The ramp hinged at the back of the bed: standing up when closed, down to the road when open."""
    comps = [model("box", [2.2, RAMP_LEN, 0.2], "#7A7F85", [0, RAMP_LEN / 2, -0.1])]
    for k in range(5):  # treads
        comps.append(model("box", [2.0, 0.08, 0.06], "#5A5E63", [0, 0.4 + k * 0.65, 0.03], shadow=False))
    if with_physics:
        comps += [boxc([2.2, RAMP_LEN, 0.2], [0, RAMP_LEN / 2, -0.1]),
                  {"type": "Animator", "enabled": False, "axis": [1, 0, 0], "openAngle": -round(90 + math.degrees(math.asin((BED - 0.04) / RAMP_LEN)), 1), "openTime": 1.2}]
    return obj("Ramp", [0, BED, -4.6], comps=comps, tag="sphere" if with_physics else "")


def car_model(colour):
    return obj("CarModel", comps=[
        model("box", [1.8, 0.6, 4.2], colour, [0, 0.7, 0]),
        model("box", [1.6, 0.55, 2.2], colour, [0, 1.27, -0.2]),
        model("box", [1.5, 0.45, 0.05], GLASS, [0, 1.27, 0.92], shadow=False),
        model("box", [1.5, 0.4, 0.05], GLASS, [0, 1.27, -1.32], shadow=False),
        model("box", [1.85, 0.2, 0.2], "#2B2B2E", [0, 0.5, 2.1]),
        model("box", [1.85, 0.2, 0.2], "#2B2B2E", [0, 0.5, -2.1]),
        model("box", [0.3, 0.15, 0.05], "#FFF3C0", [-0.6, 0.8, 2.11], shadow=False),
        model("box", [0.3, 0.15, 0.05], "#FFF3C0", [0.6, 0.8, 2.11], shadow=False)],
        children=wheel_objs(0.78, 1.3, -1.3, 0.35, 0.3))


def level_tag():
    """Rides on a car: what the level trigger at the finish waits for."""
    return obj("LevelTag", [0, 0.7, 0], comps=[boxc([0.4, 0.4, 0.4])], tag="level")


def cargo_car():
    return obj("Car", tag="Car", comps=[
        {"type": "PhysicsBody", "mass": 1200, "kinematic": True},
        {"type": "VehicleController", "preset": "car", "enabled": False},
        boxc([1.8, 1.1, 4.2], [0, 0.9, 0])], children=[
        inst("Body", "prefabs/CarModel.json", overrides={"#Model.colour": "#E8A33D", "#Model[1].colour": "#E8A33D"}),
        level_tag()])


def truck():
    """The player's truck. Its solid shape: cab, bed and rails, and the ramp, a part of the body that turns.

    Over the bed: the boarding zones (armed by each level's loading zone). Round it: the hazard sensor. Under it: the autopilot's guides for boarding,
    for leaving the bed backwards and for a model car that drives off by itself."""
    comps = [{"type": "PhysicsBody", "mass": 8000},
             boxc([2.5, 2.3, 3.3], [0, 2.05, 2.25]),
             boxc([2.5, 0.4, 5.1], [0, BED - 0.2, -2.05]),
             boxc([0.12, 0.5, 5.1], [-1.19, BED + 0.25, -2.05]),
             boxc([0.12, 0.5, 5.1], [1.19, BED + 0.25, -2.05]),
             {"type": "VehicleController", "preset": "truck"},
             {"type": "movecarscript", "Model_Carmove": "DummyCar", "car": "DummyCar/Straps", "mycar": "Delivered"}]
    # Models riding on the truck: their wheels stand still rather than turn with the truck's.
    still = {"#Model.colour": "#E8A33D", "#Model[1].colour": "#E8A33D"}
    for i in range(4):
        still["Wheel%d#Model.wheel" % i] = -1
        still["Wheel%d#Model[1].wheel" % i] = -1
    dummy = obj("DummyCar", [0, BED, -2.3], shown=False, tag="Car", comps=[
        {"type": "PhysicsBody", "mass": 1200, "kinematic": True}, boxc([0.4, 0.4, 0.4], [0, 0.7, 0]),
        {"type": "PathFollower", "enabled": False, "path": "Guides/DriveOff", "speed": 4, "loop": False}], children=[
        inst("Body", "prefabs/CarModel.json", overrides=still),
        obj("Straps", comps=[model("box", [2.0, 0.06, 0.08], "#F2C230", [0, 0.02, 1.3], shadow=False),
                             model("box", [2.0, 0.06, 0.08], "#F2C230", [0, 0.02, -1.3], shadow=False)]),
        obj("LevelTag", [0, 0.7, 0], tag="level", comps=[boxc([0.3, 0.3, 0.3])])])
    guides = obj("Guides", children=[
        obj("Board", children=waypoints([[0, 0, -17], [0, 0, -11], [0, 0, -2.3]])),
        obj("Offload", children=waypoints([[0, 0, -12.5]])),
        obj("DriveOff", children=waypoints([[0, 0, -9.5], [3, 0, -13.5], [7, 0, -15]]))])
    sensor = obj("Sensor", comps=[boxc([3.1, 3.0, 9.2], [0, 1.9, -0.3], trigger=True),
                                  {"type": "End1", "EndPenal": "Canvas/Faild_penal", "killman": "Canvas/Notices/Killman",
                                   "drive": "Canvas/Notices/Hit", "Health": "Canvas/Health"}])
    delivered = inst("Delivered", "prefabs/CarModel.json", [0, 0, -15], shown=False, overrides=still)
    return obj("Truck", tag="Player", comps=comps, children=[
        inst("Body", "prefabs/TruckModel.json"), ramp(True),
        obj("HoodCamera", [0, 2.9, 1.6], shown=False, tag="HoodCamera", comps=[{"type": "Camera", "fieldOfView": 70}]),
        dummy, sensor, guides, delivered])


def board_zone(kind, unload_zones):
    """A zone over the bed that hands control back to the truck once the car is at rest on it."""
    script = {"type": kind, "truck": "Car", "car": "Truck", "cube_2": "Truck/Board" + kind[0].upper(),
              "cubeoff": "Truck/Board" + kind[0].upper(), "instructionforrope": "Canvas/Notices/Rope",
              "pleasewait": "Canvas/Notices/Wait", "Maincamera": "CarCamera", "dummy_car": "Truck/DummyCar",
              "cubes": unload_zones, "mainCamera": "ChaseCamera#VehicleCamera"}
    if kind == "ControlChange":
        script.update({"hand": "Canvas/Notices/Hand", "carcontrols": "Canvas/TruckHud", "gas": "Canvas/race",
                       "brack": "Canvas/TruckHud/Horn"})
    marker = obj("Marker", [0, BED, -2.2], comps=[model("box", [2.2, 0.05, 4.6], GREEN, [0, 0.03, 0], opacity=0.5, shadow=False)])
    return obj("Board" + kind[0].upper(), shown=False, comps=[boxc([2.0, 1.0, 3.2], [0, BED + 0.75, -2.2], trigger=True), script],
               children=[marker])


def traffic_car_model(colour, tyres_turn):
    body = car_model(colour)
    body["name"] = "TrafficModel"
    if tyres_turn:
        for w in body["children"]:
            w["components"].append({"type": "AutoRotator", "axis": [0, 1, 0], "speed": 720})
    return body


# ---- level pieces ----

def guide_arrow(name="Arrow", pos=(0, 6, 0), shown=True):
    return obj(name, list(pos), shown=shown, comps=[
        model("box", [0.6, 1.6, 0.3], ORANGE, [0, 1.2, 0]), model("wedge", [1.6, 1.0, 0.3], ORANGE, [0, -0.1, 0], shadow=False),
        {"type": "arrowrotation"}])


LOAD_SCRIPTS = {"C": "ControlChange", "N": "newscript", "L": "loadcar"}
UNLOAD_SCRIPTS = {"U": "unloadscript", "W": "newunload"}


def loading_bay(kind):
    script = {"type": LOAD_SCRIPTS[kind], "truck": "Truck", "car": "Car"}
    if kind == "L":
        script.update({"cube_1": "Truck/Boards/B1", "cube_2": "Marker", "car_Dummy": "Truck/DummyCar",
                       "mainCamera": "ChaseCamera#VehicleCamera", "mainCamera1": "ChaseCamera#VehicleCamera"})
        trig = boxc([6, 3, 2.2], [0, 1.5, 4.4], trigger=True)  # where the cab's nose comes to rest
    else:
        script.update({"cube_2": "Marker", "cubeoff": "Marker", "instructionforrope": "Canvas/Notices/Rope",
                       "pleasewait": "Canvas/Notices/Wait", "Maincamera": "CarCamera", "dummy_car": "Truck/DummyCar",
                       "cubes": ["Truck/Boards/B1"] * 15, "mainCamera": "ChaseCamera#VehicleCamera"})
        if kind == "C":
            script.update({"hand": "Canvas/Notices/Hand", "carcontrols": "Canvas/TruckHud", "gas": "Canvas/race",
                           "brack": "Canvas/TruckHud/Horn"})
        trig = boxc([6, 3, 14], [0, 1.5, 0], trigger=True)
    return obj("Load", comps=[trig, script], children=[
        obj("Marker", comps=[
            model("box", [4.6, 3.2, 11], GREEN, [0, 1.6, 0], opacity=0.35, shadow=False)]),
        guide_arrow(pos=(0, 7, 0)),
        obj("Yard", [4.5, 0.13, -26], comps=[model("box", [4.5, 0.04, 7], EARTH, shadow=False)])])


def unload_bay(kind):
    children = [obj("Marker", [0, 0, 3], comps=[model("box", [4.6, 3.2, 6], BLUE, [0, 1.6, 0], opacity=0.35, shadow=False)]),
                guide_arrow(pos=(0, 7, 3))]
    trig = boxc([6, 3, 6], [0, 1.5, 3], trigger=True)
    if kind == "M":
        children.append(obj("CarMove", tag="carmove", comps=[trig]))
        children.append(finish("Finish", [0, 0, -18.9], [0, 0, 0], shown=True))
        return obj("Unload", shown=False, children=children)
    script = {"type": UNLOAD_SCRIPTS[kind], "dummyCar": "Truck/DummyCar", "p1": "Marker", "p2": "Marker",
              "followcam": "ChaseCamera", "car": "Car", "truck": "Truck",
              "instructionropeunload": "Canvas/Notices/UnloadHint", "pleasewait": "Canvas/Notices/Wait",
              "Maincamera": "CarCamera", "mainCamera": "ChaseCamera#VehicleCamera"}
    if kind == "U":
        script.update({"rope1": "Canvas/Notices/Rope1", "rope2": "Canvas/Notices/Rope2", "carcontrols": "Canvas/TruckHud",
                       "race": "Canvas/TruckHud", "brack": "Canvas/brack"})
    else:
        children.append(obj("Swap", comps=[boxc([6, 3, 6], [0, 1.5, 3], trigger=True), {
            "type": "trigger", "loadcar": "Car", "Truck1": "Truck/DummyCar/Straps", "dummycar": "Truck/DummyCar",
            "dummytruck": "Chocks", "followcam": "ChaseCamera"}]))
        # wheel chocks behind the frozen truck's rear wheels
        children.append(obj("Chocks", [0, 0, -3.9 - 2.2 - 0.7], shown=False, comps=[
            model("wedge", [0.4, 0.3, 0.5], "#F2C230", [-1.05, 0.15, 0]),
            model("wedge", [0.4, 0.3, 0.5], "#F2C230", [1.05, 0.15, 0])]))
    return obj("Unload", shown=False, comps=[trig, script], children=children)


def finish(name="Finish", pos=None, rot=None, shown=False):
    return obj(name, pos, rot, shown=shown, comps=[
        boxc([6, 1.4, 8], [0, 0.7, 0], trigger=True),
        {"type": "End", "EndPenal": "Canvas/Complete_penal"},
        {"type": "level", "levelComplete": "Canvas/Complete_penal"}], children=[
        obj("Column", comps=[model("box", [5.6, 3, 7.6], GOLD, [0, 1.5, 0], opacity=0.35, shadow=False)]),
        obj("Flag", [3.2, 0, 0], comps=[model("cylinder", [0.12, 4, 0.12], WHITE, [0, 2, 0]),
                                         model("box", [1.2, 0.8, 0.05], GOLD, [0.6, 3.6, 0])])])


def crossing(kind):
    """A traffic car shuttling along a cross street, and the zone on our road that stops it while the truck is near."""
    script = {"type": "avoidtrafic" if kind == "A" else "trafic", "car": "Car"}
    if kind == "A":
        script["_tires"] = ["Car/Body/Wheel%d" % i for i in range(4)]
    body = traffic_car_model("#5B8DB8", tyres_turn=True)
    car = obj("Car", tag="TrafficCar", comps=[
        {"type": "PhysicsBody", "mass": 1200, "kinematic": True}, boxc([1.8, 1.3, 4.2], [0, 0.85, 0]),
        {"type": "PathFollower", "path": "Path", "speed": 8 if kind == "A" else 7, "loop": True}], children=[
        dict(body, name="Body")])
    return obj("Crossing", children=[
        obj("Stop", comps=[boxc([10, 3, 36], [0, 1.5, -10], trigger=True), script]),
        car, obj("Path", children=waypoints([[0, 0, 0]] * SHUTTLE_POINTS))])


SHUTTLE_POINTS = 10


def through_traffic():
    """A traffic car going up and down a street the route does not use."""
    body = traffic_car_model("#5B8DB8", tyres_turn=True)
    car = obj("Car", tag="TrafficCar", comps=[
        {"type": "PhysicsBody", "mass": 1200, "kinematic": True}, boxc([1.8, 1.3, 4.2], [0, 0.85, 0]),
        {"type": "PathFollower", "path": "Path", "speed": 9, "loop": True}], children=[dict(body, name="Body")])
    return obj("Traffic", children=[car, obj("Path", children=waypoints([[0, 0, 0]] * SHUTTLE_POINTS))])


def shuttle(near, far):
    """Waypoints along local x from -near to +far in the lane at z = -2.5, round the far end, back at z = +2.5."""
    c = 2.5 * math.sqrt(0.5)
    return [[-near, 0, -2.5], [far, 0, -2.5], [far + c, 0, -c], [far + 2.5, 0, 0], [far + c, 0, c], [far, 0, 2.5],
            [-near, 0, 2.5], [-near - c, 0, c], [-near - 2.5, 0, 0], [-near - c, 0, -c]]


def pedestrian(colour="#3F6FB5"):
    walker = obj("Walker", [-8, 0, 0], tag="man", comps=[
        {"type": "PhysicsBody", "mass": 70, "kinematic": True}, boxc([0.6, 1.8, 0.6], [0, 0.9, 0]),
        {"type": "PathFollower", "path": "Path", "speed": 1.3, "loop": True},
        model("capsule", [0.55, 1.35, 0.55], colour, [0, 0.8, 0]), model("sphere", [0.36, 0.36, 0.36], "#E0B894", [0, 1.68, 0])])
    zebra = obj("Zebra", comps=[model("box", [0.5, 0.01, 3.0], WHITE, [x, 0.056, 0], shadow=False) for x in range(-4, 5)])
    return obj("Crosswalk", children=[walker, obj("Path", children=waypoints([[-8, 0, 0], [8, 0, 0]])), zebra])


def gate():
    bar = obj("Bar", [-5.3, 1.05, 0], comps=[
        model("box", [10, 0.18, 0.18], "#D7263D", [5, 0, 0]), model("box", [1.2, 0.19, 0.19], WHITE, [2.5, 0, 0]),
        model("box", [1.2, 0.19, 0.19], WHITE, [6.5, 0, 0]),
        {"type": "Animator", "axis": [0, 0, 1], "openAngle": 80, "openTime": 1}])
    return obj("Gate", comps=[boxc([10, 3, 18], [0, 1.5, 0], trigger=True), {"type": "Gate", "anm": "Bar#Animator"}],
               children=[obj("Post", [-5.6, 0, 0], comps=[boxc([0.5, 1.3, 0.5], [0, 0.65, 0]),
                                                            model("box", [0.5, 1.3, 0.5], "#6A6A6A", [0, 0.65, 0])]), bar])


def trigger_piece(name, size, script, children=None):
    return obj(name, comps=[boxc(size, [0, size[1] / 2, 0], trigger=True), script], children=children)


def fan():
    blades = [model("box", [0.1, 2.2, 0.3], "#D0D0D0", [0, 0, 0]), model("box", [0.1, 0.3, 2.2], "#D0D0D0", [0, 0, 0])]
    return obj("Fan", children=[obj("Housing", comps=[model("box", [0.4, 2.6, 2.6], "#7A7F85", [0.3, 0, 0])]),
                                obj("Blades", comps=blades + [{"type": "fanrotate"}])])


def cart():
    kids = []
    for i, x in enumerate([-0.8, 0.8]):
        kids.append(obj("Wheel%d" % i, [x, 0.4, 0], [0, 0, 90], comps=[
            model("cylinder", [0.8, 0.12, 0.8], "#6B4A2E"), {"type": "tyre_rotation"}]))
    return obj("Cart", comps=[boxc([1.6, 1.0, 2.4], [0, 0.9, 0]), model("box", [1.5, 0.5, 2.4], "#8A6A4A", [0, 0.9, 0])],
               children=kids)


def show_truck():
    return obj("ShowTruck", children=[
        obj("Turntable", comps=[model("cylinder", [10, 0.3, 10], "#BFB7A8", [0, 0.15, 0])]),
        obj("Truck", [0, 0.3, 0], comps=[{"type": "truckrotate", "speed": 20}], children=[
            inst("Body", "prefabs/TruckModel.json"), ramp(False)])])


def prefabs():
    write_scene("prefabs/TruckModel.json", truck_model())
    write_scene("prefabs/CarModel.json", car_model("#E8A33D"))
    write_scene("prefabs/CargoCar.json", cargo_car())
    write_scene("prefabs/Finish.json", finish())
    for k in "CNL":
        write_scene("prefabs/LoadingBay%s.json" % k, loading_bay(k))
    for k in "UWM":
        write_scene("prefabs/UnloadingBay%s.json" % k, unload_bay(k))
    for k in "AT":
        write_scene("prefabs/Crossing%s.json" % k, crossing(k))
    write_scene("prefabs/Traffic.json", through_traffic())
    write_scene("prefabs/Crosswalk.json", pedestrian())
    write_scene("prefabs/Gate.json", gate())
    write_scene("prefabs/GuideArrow.json", guide_arrow())
    write_scene("prefabs/Fan.json", fan())
    write_scene("prefabs/Cart.json", cart())
    write_scene("prefabs/ShowTruck.json", show_truck())
    write_scene("prefabs/Hint.json", trigger_piece("Hint", [10, 3, 4], {"type": "Instruction", "Instruction1": "Canvas/Notices/Go"}))
    write_scene("prefabs/DirectionHint.json", trigger_piece("Direction", [10, 3, 4], {"type": "dirctioncube", "dirction": "Canvas/Notices/Direction"},
                                                             [guide_arrow(pos=(6.5, 3, 0))]))
    write_scene("prefabs/ArrowSwap.json", trigger_piece("ArrowSwap", [10, 3, 4], {
        "type": "Arrowoff", "Arrow": "Ahead", "Arrow1": "Beyond", "vlc": "Sign", "rope1": "Canvas/Notices/Rope1", "nextcubes": []},
        [guide_arrow("Ahead", (6.5, 4, 0)), guide_arrow("Beyond", (6.5, 4, 30), shown=False),
         obj("Sign", [6.5, 0, 0], comps=[model("box", [0.1, 2.5, 1.6], WHITE, [0, 1.25, 0])])]))
    write_scene("prefabs/Ring.json", obj("Ring", comps=[boxc([6, 3, 2], [0, 1.5, 0], trigger=True), {"type": "circle"},
                                                        model("cylinder", [6, 0.15, 6], ORANGE, [0, 3.2, 0], opacity=0.6, shadow=False)]))
    write_scene("prefabs/CarCheck.json", trigger_piece("CarCheck", [4, 2, 2], {
        "type": "carscript", "rope1": "Canvas/Notices/Rope1", "rope2": "Canvas/Notices/Rope2", "cubeon": "Marker"},
        [obj("Marker", [0, 0.05, 0], shown=False, comps=[model("box", [3, 0.05, 1], ORANGE, opacity=0.7, shadow=False)])]))
    write_scene("prefabs/UnloadArrow.json", trigger_piece("UnloadArrow", [10, 3, 4], {"type": "unloadArrowon", "Arrow": "Arrow"},
                                                           [guide_arrow(pos=(0, 7, 40), shown=False)]))


# ---- the fifteen levels ----
# Legs are road centre-line points in grid units (120 m), each step along one street. leg1: the truck from its start
# to the loading bay; leg3: from the bay to the unloading bay; leg4: the car on from there to the finish (none when a
# model car drives off by itself). T, P, G: traffic crossings, pedestrians, gates.
LEVELS = [
    dict(cars=0, limit=120, load="C", unload="U", T=0, P=0, G=0, guides=["hint", "arrows"],
         leg1=[(-0.15, -2), (-0.7, -2)], leg3=[(-0.7, -2), (-1, -2), (-1, -1.5)], leg4=[(-1, -1.5), (-1, -1), (-1.45, -1)]),
    dict(cars=1, limit=135, load="N", unload="U", T=1, P=0, G=0, guides=["direction", "arrows"],
         leg1=[(0.1, -2), (0.6, -2)], leg3=[(0.6, -2), (1, -2), (1, -1), (1, -0.5)], leg4=[(1, -0.5), (1, -0.12)]),
    dict(cars=2, limit=150, load="C", unload="W", T=2, P=0, G=1, guides=["arrowswap", "carcheck"],
         leg1=[(-2, -1.85), (-2, -1.35)], leg3=[(-2, -1.35), (-2, -1), (-1, -1), (0, -1), (0.5, -1)],
         leg4=[(0.5, -1), (0.85, -1)]),
    dict(cars=2, limit=165, load="L", unload="U", T=2, P=1, G=0, guides=["rings"],
         leg1=[(-1.9, -2), (-1.4, -2)], leg3=[(-1.4, -2), (-1, -2), (-1, -1), (-1, 0), (-1, 0.5)],
         leg4=[(-1, 0.5), (-1, 1), (-1.45, 1)]),
    dict(cars=3, limit=180, load="C", unload="M", T=2, P=1, G=1, guides=["fans"],
         leg1=[(1.6, 0), (1, 0), (0.45, 0)], leg3=[(0.45, 0), (0, 0), (0, -1), (0, -2), (-0.5, -2)]),
    dict(cars=4, limit=180, load="N", unload="W", T=2, P=0, G=1, guides=["showtruck", "arrows"],
         leg1=[(-2, 0.1), (-2, 0.6)], leg3=[(-2, 0.6), (-2, 1), (-1, 1), (0, 1), (1, 1), (1, 0), (1.5, 0)],
         leg4=[(1.5, 0), (1.85, 0)]),
    dict(cars=3, limit=195, load="C", unload="U", T=3, P=2, G=2, guides=["hint", "direction"],
         leg1=[(1.9, -1), (1.4, -1)], leg3=[(1.4, -1), (1, -1), (0, -1), (0, 0), (0, 1), (1, 1), (1.5, 1)],
         leg4=[(1.5, 1), (1.85, 1)]),
    dict(cars=4, limit=210, load="L", unload="W", T=2, P=3, G=1, guides=["arrows", "rings"],
         leg1=[(1.1, 2), (1.6, 2)], leg3=[(1.6, 2), (2, 2), (2, 1), (2, 0), (1, 0), (0, 0), (0, 0.5)],
         leg4=[(0, 0.5), (0, 1), (0.5, 1)]),
    dict(cars=3, limit=225, load="C", unload="M", T=2, P=1, G=2, guides=["carts", "fans"],
         leg1=[(-0.9, -2), (-0.4, -2)], leg3=[(-0.4, -2), (0, -2), (0, -1), (0, 0), (0, 1), (0, 2), (0.5, 2)]),
    dict(cars=5, limit=240, load="N", unload="U", T=2, P=2, G=1, guides=["arrowswap", "carcheck"],
         leg1=[(-0.1, 2), (-0.6, 2)], leg3=[(-0.6, 2), (-1, 2), (-1, 1), (-1, 0), (-1, -1), (-1.5, -1)],
         leg4=[(-1.5, -1), (-2, -1), (-2, -1.5)]),
    dict(cars=5, limit=240, load="C", unload="W", T=2, P=4, G=2, guides=["hint", "direction", "arrowswap", "rings", "carcheck", "unloadarrow"],
         leg1=[(-0.9, 0), (-0.4, 0)], leg3=[(-0.4, 0), (0, 0), (1, 0), (2, 0), (2, -1), (1.5, -1)],
         leg4=[(1.5, -1), (1, -1), (1, -1.5)]),
    dict(cars=6, limit=255, load="L", unload="M", T=3, P=2, G=2, guides=["arrows", "unloadarrow"],
         leg1=[(1, 1.9), (1, 1.4)], leg3=[(1, 1.4), (1, 1), (1, 0), (1, -1), (1, -2), (0.5, -2)]),
    dict(cars=6, limit=270, load="C", unload="U", T=3, P=3, G=3, guides=["showtruck", "fans", "unloadarrow"],
         leg1=[(1.9, 0), (1.4, 0)], leg3=[(1.4, 0), (1, 0), (0, 0), (-1, 0), (-1, 1), (-1, 2), (-0.5, 2)],
         leg4=[(-0.5, 2), (0, 2), (0, 1.55)]),
    dict(cars=7, limit=285, load="N", unload="W", T=3, P=5, G=3,
         guides=["hint", "direction", "arrowswap", "rings", "carcheck", "unloadarrow", "arrows"],
         leg1=[(-2, -1.9), (-2, -1.4)], leg3=[(-2, -1.4), (-2, -1), (-2, 0), (-1, 0), (0, 0), (1, 0), (1, 1), (1.5, 1)],
         leg4=[(1.5, 1), (2, 1), (2, 1.5)]),
    dict(cars=8, limit=300, load="C", unload="M", T=6, P=6, G=3,
         guides=["hint", "direction", "arrowswap", "rings", "carcheck", "unloadarrow", "arrows", "fans", "carts", "showtruck"],
         leg1=[(1.9, 2), (1.4, 2)],
         leg3=[(1.4, 2), (1, 2), (0, 2), (-1, 2), (-2, 2), (-2, 1), (-2, 0), (-2, -1), (-2, -2), (-1, -2), (0, -2), (0.5, -2)]),
]

TRUCK_SPEED, CAR_SPEED = 36, 28
BOARD_KIND = {"C": "ControlChange", "N": "newscript"}


def pts(grid_points):
    return [G(x, z) for x, z in grid_points]


def straight_nodes(points):
    """Crossings the route goes straight through, with the route's direction there."""
    out = []
    for a, b, c in zip(points, points[1:], points[2:]):
        d1, d2 = norm(sub(b, a)), norm(sub(c, b))
        node = [round(b[0] / GRID, 3), round(b[2] / GRID, 3)]
        if abs(d1[0] * d2[0] + d1[2] * d2[2]) > 0.999 and all(abs(v - round(v)) < 1e-6 for v in node):
            out.append((b, d1))
    return out


def spread(items, n):
    if n <= 0 or not items:
        return []
    if n >= len(items):
        return list(items)
    return [items[int(round(i * (len(items) - 1) / max(1, n - 1)))] for i in range(n)] if n > 1 else [items[len(items) // 2]]


def mid_points(points, fractions):
    """Points along the middle segments of a leg (not the first or last, where the bays are)."""
    out = []
    segs = list(zip(points, points[1:]))
    inner = segs[1:-1] or segs
    for f in fractions:
        for a, b in inner:
            if length(sub(b, a)) > 100:
                out.append((add(a, mul(sub(b, a), f)), norm(sub(b, a))))
    return out


def lane_point(p, d, along=0.0, side=0.0):
    return add(add(p, mul(right_of(d), LANE + side)), mul(d, along))


def build_level(n, L):
    name = "Level%d" % n
    leg1, leg3 = pts(L["leg1"]), pts(L["leg3"])
    d0 = norm(sub(leg1[1], leg1[0]))
    bay = leg1[-1]
    dB = norm(sub(leg1[-1], leg1[-2]))
    B = lane_point(bay, dB)
    U_road = leg3[-1]
    dU = norm(sub(leg3[-1], leg3[-2]))
    U = lane_point(U_road, dU)
    T0 = add(U, mul(dU, -3.9))  # where the truck is frozen: its nose at the zone's edge
    kids = []
    start = lane_point(leg1[0], d0)
    kids.append(obj("Start", start, [0, yaw_of(d0), 0]))

    # The cargo car waits at the roadside behind the bay.
    car_pos = lane_point(bay, dB, -26, 4.5)
    kids.append(inst("Car", "prefabs/CargoCar.json", car_pos, [0, yaw_of(dB), 0]))
    board = "Truck/Boards/B%d" % n
    load_over = {"#%s.cube_1" % LOAD_SCRIPTS["L"]: board} if L["load"] == "L" else \
        {"#%s.cubes" % LOAD_SCRIPTS[L["load"]]: [board] * 15}
    kids.append(inst("Load", "prefabs/LoadingBay%s.json" % L["load"], B, [0, yaw_of(dB), 0], overrides=load_over))
    unload_over = {} if L["unload"] == "M" else {"#%s.p2" % UNLOAD_SCRIPTS[L["unload"]]: "AfterUnload"}
    kids.append(inst("Unload", "prefabs/UnloadingBay%s.json" % L["unload"], U, [0, yaw_of(dU), 0], shown=False,
                     overrides=unload_over))

    # The autopilot's legs.
    legs = []
    path1 = lane_path(leg1)
    if L["load"] == "L":
        path1[-1] = r3(add(B, mul(dB, 3.0)))
        legs.append(obj("Leg1", comps=[{"type": "AutopilotLeg", "label": "truck to the loading bay", "vehicle": "Truck",
                                        "speed": TRUCK_SPEED, "approach": 12, "approachSpeed": 4}],
                        children=waypoints(path1)))
    else:
        legs.append(obj("Leg1", comps=[{"type": "AutopilotLeg", "label": "truck to the loading bay", "vehicle": "Truck",
                                        "speed": TRUCK_SPEED, "stop": True}], children=waypoints(path1)))
    legs.append(obj("Leg2", comps=[{"type": "AutopilotLeg", "label": "car up the ramp onto the truck", "vehicle": "Car",
                                    "path": "Truck/Guides/Board", "speed": 9, "stop": True, "approach": 9,
                                    "approachSpeed": 6}]))
    path3 = lane_path(leg3)
    path3[0] = r3(add(B, mul(dB, 10)))
    path3.append(r3(add(U, mul(dU, 4))))
    legs.append(obj("Leg3", comps=[{"type": "AutopilotLeg", "label": "loaded truck to the unloading bay", "vehicle": "Truck",
                                    "speed": TRUCK_SPEED, "approach": 14, "approachSpeed": 8}], children=waypoints(path3)))
    route_len = path_length(path1) + path_length(path3)
    if L["unload"] != "M":
        legs.append(obj("Leg4", comps=[{"type": "AutopilotLeg", "label": "car down off the truck", "vehicle": "Car",
                                        "path": "Truck/Guides/Offload", "speed": 5, "stop": True, "reverse": True,
                                        "delay": 1.5}]))
        leg4 = pts(L["leg4"])
        lane4 = lane_path(leg4)
        dE = norm(sub(leg4[-1], leg4[-2]))
        E = lane_point(leg4[-1], dE)
        # Round the held truck in the other lane, then back into this one ahead of it.
        over = [add(T0, add(mul(dU, -4), mul(right_of(dU), -5))), add(T0, add(mul(dU, 5), mul(right_of(dU), -5))),
                add(T0, mul(dU, 14))]
        rest = [p for p in lane4[1:] if (p[0] - T0[0]) * dU[0] + (p[2] - T0[2]) * dU[2] > 16 or
                abs((p[0] - T0[0]) * dU[2] - (p[2] - T0[2]) * dU[0]) > 3]
        path4 = [r3(p) for p in over] + rest
        path4.append(r3(add(E, mul(dE, 6))))
        legs.append(obj("Leg5", comps=[{"type": "AutopilotLeg", "label": "car to the finish", "vehicle": "Car",
                                        "speed": CAR_SPEED}], children=waypoints(path4)))
        # Shown by the unloading zone once the truck is held: the finish, and a gate over the bed and the ramp
        # that keeps the ramp down while the car is on either.
        gate_at = add(T0, mul(dU, -5.05))
        kids.append(obj("AfterUnload", shown=False, children=[
            obj("RampGate", gate_at, [0, yaw_of(dU), 0], comps=[boxc([2.0, 2.3, 8.9], [0, 1.45, 0], trigger=True),
                                                                 {"type": "Gate", "anm": "Truck/Ramp#Animator"}]),
            inst("Finish", "prefabs/Finish.json", E, [0, yaw_of(dE), 0], shown=True)]))
        route_len += path_length(path4)
    kids.append(obj("Route", children=legs))

    # Traffic crossings on the truck's legs, pedestrians and gates between them.
    nodes = straight_nodes(leg1) + straight_nodes(leg3)
    traffic = []
    for i, (x, u) in enumerate(spread(nodes, L["T"])):
        r = right_of(u)
        gx, gz = x[0] / GRID, x[2] / GRID
        # how far the cross street runs each side before the town ends
        side_room = lambda v: 48 if abs(v) < 1.999 else 24
        far = side_room(gx + r[0] * 0.5 if abs(r[0]) > 0.5 else gz + r[2] * 0.5)
        near = side_room(gx - r[0] * 0.5 if abs(r[0]) > 0.5 else gz - r[2] * 0.5)
        ring = shuttle(near, far)
        shift = (3 * i + n) % len(ring)
        ring = ring[shift:] + ring[:shift]
        kind = "A" if (i + n) % 2 == 0 else "T"
        over = {"Path/P%d.position" % k: r3(p) for k, p in enumerate(ring)}
        over["Car.position"] = r3(ring[0])
        over["Car/Body#Model.colour"] = ["#5B8DB8", "#C0392B", "#27AE60", "#8E44AD", "#D68910", "#2C3E50"][(i + n) % 6]
        over["Car/Body#Model[1].colour"] = over["Car/Body#Model.colour"]
        traffic.append(inst("Crossing%d" % (i + 1), "prefabs/Crossing%s.json" % kind, x, [0, yaw_of(u), 0], overrides=over))
    kids += traffic
    # The rest of the level's traffic runs along streets the route keeps clear of, between their crossings.
    used = set()
    for line in (leg1, leg3, pts(L.get("leg4", [(0, 0)]))):
        for p in line:
            used.add((round(p[0] / GRID), round(p[2] / GRID)))
    streets = []
    for gx in range(-2, 3):
        for gz in range(-2, 2):
            streets.append(((gx, gz), (gx, gz + 1)))
            streets.append(((gz, gx), (gz + 1, gx)))
    free = [st for st in streets if st[0] not in used and st[1] not in used]
    for i, (a, b) in enumerate(spread(free, L["cars"] - len(traffic))):
        A, Bn = G(*a), G(*b)
        u = norm(sub(Bn, A))
        mid = mul(add(A, Bn), 0.5)
        ring = shuttle(GRID / 2 - 16, GRID / 2 - 16)
        shift = (5 * i + n) % len(ring)
        ring = ring[shift:] + ring[:shift]
        over = {"Path/P%d.position" % k: r3(p) for k, p in enumerate(ring)}
        over["Car.position"] = r3(ring[0])
        over["Car/Body#Model.colour"] = ["#7F8C8D", "#E67E22", "#16A085", "#C0392B", "#2980B9"][(i + n) % 5]
        over["Car/Body#Model[1].colour"] = over["Car/Body#Model.colour"]
        traffic.append(inst("Traffic%d" % (i + 1), "prefabs/Traffic.json", mid, [0, yaw_of(u) - 90, 0], overrides=over))
        kids.append(traffic[-1])
    spots = mid_points(leg3, [0.5, 0.3, 0.7]) + mid_points(leg1, [0.5])
    for i, (p, u) in enumerate(spots[:L["P"]]):
        kids.append(inst("Crosswalk%d" % (i + 1), "prefabs/Crosswalk.json", p, [0, yaw_of(u), 0],
                         overrides={"Walker.position": [-8 if i % 2 == 0 else 8, 0, 0],
                                    "Walker#Model.colour": ["#3F6FB5", "#B5443F", "#3FB57A", "#B59A3F"][i % 4]}))
    gate_spots = mid_points(leg3, [0.62, 0.38, 0.8])
    gate_spots = [s for s in gate_spots if all(length(sub(s[0], q[0])) > 20 for q in spots[:L["P"]])]
    for i, (p, u) in enumerate(gate_spots[:L["G"]]):
        kids.append(inst("Gate%d" % (i + 1), "prefabs/Gate.json", lane_point(p, u, 0, -LANE), [0, yaw_of(u), 0]))
    guides(kids, L, leg1, leg3, B, dB, U, dU, start, d0)
    zones = sum(1 for t in traffic if "Crossing" in t["prefab"])
    return obj(name, shown=False, children=kids), route_len, (len(traffic), zones), min(L["P"], len(spots)), \
        min(L["G"], len(gate_spots))


def guides(kids, L, leg1, leg3, B, dB, U, dU, start, d0):
    g = L["guides"]
    mids = mid_points(leg3, [0.15, 0.85])
    if "hint" in g:
        kids.append(inst("Hint", "prefabs/Hint.json", add(start, mul(d0, 12)), [0, yaw_of(d0), 0]))
    if "direction" in g and mids:
        p, u = mids[0]
        kids.append(inst("Direction", "prefabs/DirectionHint.json", lane_point(p, u, 0, -LANE), [0, yaw_of(u), 0]))
    if "arrowswap" in g:
        p, u = mids[-1] if mids else (leg3[1], dU)
        kids.append(inst("ArrowSwap", "prefabs/ArrowSwap.json", lane_point(p, u, 0, -LANE), [0, yaw_of(u), 0],
                         overrides={"#Arrowoff.nextcubes": ["Unload/Arrow"]}))
    if "rings" in g:
        for i, (p, u) in enumerate(mid_points(leg3, [0.2, 0.8])[:3]):
            kids.append(inst("Ring%d" % (i + 1), "prefabs/Ring.json", lane_point(p, u), [0, yaw_of(u), 0]))
    if "carcheck" in g:
        kids.append(inst("CarCheck", "prefabs/CarCheck.json", add(B, mul(dB, -12)), [0, yaw_of(dB), 0]))
    if "unloadarrow" in g:
        kids.append(inst("UnloadArrow", "prefabs/UnloadArrow.json", add(U, mul(dU, -40)), [0, yaw_of(dU), 0]))
    if "arrows" in g:
        for i, p in enumerate(leg3[1:-1][:4]):
            kids.append(inst("TurnArrow%d" % (i + 1), "prefabs/GuideArrow.json", add(p, [8, 6, 8])))
    if "fans" in g:
        for i, (p, u) in enumerate(mid_points(leg3, [0.4, 0.6])[:3]):
            r = right_of(u)
            kids.append(inst("Fan%d" % (i + 1), "prefabs/Fan.json", add(add(p, mul(r, 13.6)), [0, 5, 0]), [0, yaw_of(r) + 90, 0]))
    if "carts" in g:
        for i, (p, u) in enumerate(mid_points(leg3, [0.45, 0.55])[:3]):
            kids.append(inst("Cart%d" % (i + 1), "prefabs/Cart.json", add(p, mul(right_of(u), 9.5)), [0, yaw_of(u), 0]))
    if "showtruck" in g:
        p, u = (mid_points(leg3, [0.5]) or [(leg3[1], dU)])[0]
        kids.append(inst("Dealer", "prefabs/ShowTruck.json", add(p, mul(right_of(u), -20)), [0, yaw_of(u), 0]))


def truck_with_boards(levels):
    t = truck()
    boards = []
    for n, L in enumerate(levels, 1):
        kind = BOARD_KIND.get(L["load"], "ControlChange" if n % 2 else "newscript")
        zone = board_zone(kind, ["Levels/Level%d/Unload" % n] * 15)
        zone["name"] = "B%d" % n
        s = zone["components"][1]
        s["truck"] = "Levels/Level%d/Car" % n
        s["cube_2"] = s["cubeoff"] = "Truck/Boards/B%d/Marker" % n
        boards.append(zone)
    t["children"].append(obj("Boards", children=boards))
    return t


def main():
    prefabs()
    write_scene("prefabs/Truck.json", truck_with_boards(LEVELS))
    write_scene("levels/Town.json", town())
    table = []
    for n, L in enumerate(LEVELS, 1):
        root, route, t, p, g = build_level(n, L)
        write_scene("levels/Level%d.json" % n, root)
        table.append((n, L["limit"], route, t, p, g, L["load"], L["unload"]))
    print("level limit route(m) traffic(zones) pedestrians gates load unload")
    for n, lim, route, (cars, zones), p, g, lo, un in table:
        print("%5d %5d %8.0f %7d (%d) %10d %5d %4s %6s" % (n, lim, route, cars, zones, p, g, lo, un))


if __name__ == "__main__":
    main()
