"""Points and directions on the town's road grid, and the autopilot's lanes along it."""
import math

GRID = 120.0  # metres between the town's crossings
ROAD = 10.0  # road width
LANE = 2.5  # lane centre, right of the road's centre line
FILLET = 11.0  # radius the autopilot's lanes take round a corner


def r3(v):
    return [round(float(x), 3) for x in v]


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
