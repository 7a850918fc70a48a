"""The hill north of the ring road: its ground as a grid of heights (one collider, the same mesh drawn), the road
that climbs it and the farm on its top. Everything placed in a level stands on height_at(x, z)."""
import math

from geometry import GRID, ROAD, r3
from palette import *  # noqa: F401,F403
from scene import boxc, model, obj

TOP = 7.0  # metres
X0, X1, Z0, Z1 = -210.0, 210.0, 245.0, 465.0  # the terrain's extent
STEP = 5.0  # metres between its points
FOOT, CREST = 2 * GRID + 10, 2 * GRID + 110  # the climb, along z
FLAT_X = 160.0  # flat across x out to here, down to the plain by FLAT_X + 45
NORTH = 447.0  # flat up to here, down to the plain by NORTH + 15
ROAD_XS = [-GRID, GRID]  # the two roads up, joined along the top at z = TOP_Z
TOP_Z = 3 * GRID
SINK = 0.05  # the grid sits a little under the plain at its edges, so the plain shows there
LIFT = 0.03


def _ease(t):
    t = max(0.0, min(1.0, t))
    return 0.5 - 0.5 * math.cos(math.pi * t)


def _shape(x, z):
    return TOP * _ease((z - FOOT) / (CREST - FOOT)) * _ease((FLAT_X + 45 - abs(x)) / 45) * _ease((NORTH + 15 - z) / 15)


COLUMNS = int(round((X1 - X0) / STEP)) + 1
ROWS = int(round((Z1 - Z0) / STEP)) + 1
HEIGHTS = [[round(_shape(X0 + i * STEP, Z0 + j * STEP) - SINK, 3) for i in range(COLUMNS)] for j in range(ROWS)]


def height_at(x, z):
    """The ground's height at (x, z): the grid's triangles as physics has them, or the plain (0) off the hill."""
    u, w = (x - X0) / STEP, (z - Z0) / STEP
    if u < 0 or w < 0 or u > COLUMNS - 1 or w > ROWS - 1:
        return 0.0
    i, j = min(int(u), COLUMNS - 2), min(int(w), ROWS - 2)
    fu, fw = u - i, w - j
    h = lambda a, b: HEIGHTS[b][a]
    if fu + fw <= 1:
        y = h(i, j) + fu * (h(i + 1, j) - h(i, j)) + fw * (h(i, j + 1) - h(i, j))
    else:
        y = h(i + 1, j + 1) + (1 - fu) * (h(i, j + 1) - h(i + 1, j + 1)) + (1 - fw) * (h(i + 1, j) - h(i + 1, j + 1))
    return max(0.0, y + LIFT)


def on_ground(p):
    return [p[0], p[1] + height_at(p[0], p[2]), p[2]]


def ground():
    return obj("Hill", [(X0 + X1) / 2, LIFT, (Z0 + Z1) / 2], comps=[
        {"type": "CollisionTerrain", "size": [X1 - X0, Z1 - Z0], "columns": COLUMNS,
         "heights": [v for row in HEIGHTS for v in row]},
        {"type": "Model", "shape": "terrain", "colour": GRASS}])


def _strip(name, x, z0, z1, walk_to):
    """A stretch of road up the hill along z, one piece a step of the grid, each lying on the slope it covers; its
    pavements end at `walk_to`, where the road along the top begins."""
    parts = []
    z = z0
    while z < z1 - 1e-6:
        zb = min(z1, (math.floor(z / STEP + 1e-6) + 1) * STEP + (Z0 % STEP))
        ya, yb = height_at(x, z), height_at(x, zb)
        run = zb - z
        length = math.hypot(run, yb - ya)
        pitch = -math.degrees(math.atan2(yb - ya, run))
        comps = [model("box", [ROAD, 0.04, length + 0.05], ASPHALT, [0, 0.02, 0], shadow=False),
                 model("box", [0.25, 0.01, length + 0.05], YELLOW, [0, 0.045, 0], shadow=False)]
        if zb <= walk_to + 1e-6:
            comps += [model("box", [3.5, 0.12, length + 0.05], PAVEMENT, [-ROAD / 2 - 2.05, 0.06, 0], shadow=False),
                      model("box", [3.5, 0.12, length + 0.05], PAVEMENT, [ROAD / 2 + 2.05, 0.06, 0], shadow=False)]
        parts.append(obj("%s_%d" % (name, len(parts)), r3([x, (ya + yb) / 2, (z + zb) / 2]), [pitch, 0, 0], comps))
        z = zb
    return parts


def roads():
    kids = []
    for k, x in enumerate(ROAD_XS):
        kids += _strip("Climb%d" % k, x, 2 * GRID + ROAD / 2 + 3.5, TOP_Z + ROAD / 2, TOP_Z - ROAD / 2)
    top = height_at(0, TOP_Z)
    span = ROAD_XS[1] - ROAD_XS[0] + ROAD
    kids.append(obj("TopRoad", [0, top, TOP_Z], comps=[
        model("box", [span, 0.04, ROAD], ASPHALT, [0, 0.02, 0], shadow=False),
        model("box", [span - ROAD, 0.01, 0.25], YELLOW, [0, 0.045, 0], shadow=False),
        model("box", [span - ROAD - 7, 0.12, 3.5], PAVEMENT, [0, 0.06, -ROAD / 2 - 2.05], shadow=False),
        model("box", [span + 7, 0.12, 3.5], PAVEMENT, [0, 0.06, ROAD / 2 + 2.05], shadow=False)]))
    return obj("HillRoad", children=kids)
