"""The harbour town: streets and crossings, the districts' blocks, the docks and the farm."""
import math

from geometry import G, GRID, ROAD
from palette import *  # noqa: F401,F403
from scene import boxc, model, obj
import hill

ROADS_X = [-2, -1, 0, 1, 2]  # streets running north-south at these x (grid units)
ROADS_Z = [-2, -1, 0, 1, 2]  # and east-west at these z


QUAY_WALL = -2 * GRID - 39.5  # the seaward face of the quay
EDGE_X, EDGE_N = 2 * GRID + 46, 476.0  # the fences closing the map east, west and north


def segments(lo, hi, cuts, half):
    """(middle, length) of the stretches of lo..hi outside half a gap either side of each cut."""
    out, at = [], lo
    for c in sorted(cuts):
        if c - half > at:
            out.append(((at + c - half) / 2, c - half - at))
        at = max(at, c + half)
    if hi > at:
        out.append(((at + hi) / 2, hi - at))
    return out


def street(along, lo, hi, cuts):
    """A street's markings, kerbs and pavements, stopped where the streets across it are, so none of them runs over
    another's asphalt. `along` is 'x' or 'z', the way the street runs; offsets are across it."""
    parts = []
    pieces = [(0.25, 0.01, 0.0, 0.045, YELLOW), (0.2, 0.01, -ROAD / 2 + 0.4, 0.045, WHITE),
              (0.2, 0.01, ROAD / 2 - 0.4, 0.045, WHITE), (0.3, 0.15, -ROAD / 2 - 0.15, 0.075, KERB),
              (0.3, 0.15, ROAD / 2 + 0.15, 0.075, KERB), (3.5, 0.12, -ROAD / 2 - 2.05, 0.06, PAVEMENT),
              (3.5, 0.12, ROAD / 2 + 2.05, 0.06, PAVEMENT)]
    for across, height, off, cy, colour in pieces:
        for mid, run in segments(lo, hi, cuts, ROAD / 2 + 0.3):
            if along == "z":
                parts.append(model("box", [across, height, run], colour, [off, cy, mid], shadow=False))
            else:
                parts.append(model("box", [run, height, across], colour, [mid, cy, off], shadow=False))
    return parts


def edge():
    """The map's closed edge: a board fence east, west and north with solid posts, the quay's stone wall south."""
    kids = []
    sides = [("West", [-EDGE_X, 0, (QUAY_WALL + EDGE_N) / 2], EDGE_N - QUAY_WALL, 90),
             ("East", [EDGE_X, 0, (QUAY_WALL + EDGE_N) / 2], EDGE_N - QUAY_WALL, 90),
             ("North", [0, 0, EDGE_N], 2 * EDGE_X, 0)]
    for name, pos, run, yaw in sides:
        parts = [boxc([run, 3, 0.4], [0, 1.5, 0]),
                 model("box", [run, 1.3, 0.12], "#8A6A4A", [0, 0.75, 0]),
                 model("box", [run, 0.14, 0.22], "#6B4A2E", [0, 1.45, 0], shadow=False)]
        for k in range(int(run // 24) + 1):
            parts.append(model("box", [0.3, 1.7, 0.3], "#6B4A2E", [-run / 2 + k * run / int(run // 24), 0.85, 0]))
        kids.append(obj("Fence" + name, pos, [0, yaw, 0], parts))
    kids.append(obj("QuayWall", [0, 0, QUAY_WALL + 0.3], comps=[
        model("box", [2 * EDGE_X + 0.4, 1.8, 0.6], QUAY_STONE, [0, -0.8, 0])]))
    return obj("Edge", children=kids)


def town():
    kids = []
    # Ground: grass from the quay's wall north past the hill, one collider for everything at street level.
    grass = EDGE_N + 30 - QUAY_WALL
    kids.append(obj("Ground", [0, 0, 0], comps=[boxc([2000, 1, 2000], [0, -0.5, 0]),
                                                 model("box", [900, 0.2, grass], GRASS, [0, -0.1, QUAY_WALL + grass / 2],
                                                       shadow=False)]))
    # The sea south of the quay, deeper away from it, out to where the fog takes it.
    kids.append(obj("Sea", [0, -0.7, 0], comps=[
        model("box", [1600, 0.2, 50], WATER, [0, 0, QUAY_WALL - 25], shadow=False),
        model("box", [1600, 0.2, 800], WATER_DEEP, [0, 0, QUAY_WALL - 450], shadow=False)]))
    kids.append(edge())
    # The hill north of the ring road, and the road up it.
    kids.append(hill.ground())
    roads = []
    lo, hi = -2 * GRID - 30, 2 * GRID + 30
    for gx in ROADS_X:  # north-south streets; those that meet the hill end at the ring road, where its road begins
        x = gx * GRID
        n = hi if abs(x) > hill.FLAT_X + 45 else 2 * GRID + ROAD / 2 + 3.5
        mid, run = (lo + n) / 2, n - lo
        cuts = [gz * GRID for gz in ROADS_Z if lo < gz * GRID < n]
        roads.append(obj("NS%+d" % gx, [x, 0.0, 0], comps=[
            model("box", [ROAD, 0.04, run], ASPHALT, [0, 0.02, mid], shadow=False)] + street("z", lo, n, cuts)))
    for gz in ROADS_Z:  # east-west streets, a touch higher so their asphalt covers the crossings
        z = gz * GRID
        roads.append(obj("EW%+d" % gz, [0, 0.005, z], comps=[
            model("box", [hi - lo, 0.04, ROAD], ASPHALT, [0, 0.02, 0], shadow=False)] +
            street("x", lo, hi, [gx * GRID for gx in ROADS_X])))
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
    kids.append(hill.roads())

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
            obj("QuayEdge", [0, 0, -2 * GRID - 39], comps=[boxc([2 * EDGE_X, 1.2, 1], [0, 0.6, 0]),
                                                           model("box", [2 * EDGE_X, 1.2, 1], QUAY_STONE, [0, 0.6, 0])])]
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
    """Fields, a barn and the farmhouse on the top of the hill, fences along its foot."""
    kids = []
    top = hill.height_at(0, hill.TOP_Z)
    for f in range(4):
        kids.append(obj("Field%d" % f, [-81 + f * 54, top + 0.02, hill.TOP_Z + 45], comps=[
            model("box", [50, 0.04, 60], ["#C9B458", "#8DB360", "#B59A6A", "#9CC25A"][f], shadow=False)]))
    kids.append(building("Barn", [145, top, hill.TOP_Z + 40], [18, 7, 12], 2, yaw=-90))
    kids.append(building("Farmhouse", [-145, top, hill.TOP_Z + 40], [12, 6, 10], 0, yaw=90))
    for s, x in enumerate([-60, 60]):
        kids.append(obj("Fence%d" % s, [x, 0, 2 * GRID + 16], comps=[
            boxc([100, 1.1, 0.2], [0, 0.55, 0]), model("box", [100, 1.1, 0.15], "#8A6A4A", [0, 0.55, 0])]))
    return obj("Farm", children=kids)
