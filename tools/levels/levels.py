"""The fifteen levels, each built from its entry in the level plan (plan.json beside this file).

A level's legs are road centre-line points in grid units (120 m), each step along one street. leg1: the truck from
its start to the loading bay; leg3: from the bay to the unloading bay; leg4: the car on from there to the finish (none
when a model car drives off by itself). load / unload: the bays' variants; cars: the level's traffic, T of them on
crossings of the route with a stop zone; P: pedestrians; G: gates; guides: the guides and props laid along the way;
limit: the time limit in seconds (the same as the game scene's timer holds); stars: the times within which a
finish earns three stars and two (the same as its star rating holds); from, to: the districts; route: the
metres the truck and the car drive (the generator's own measure, checked against the level files by a test).
"""
import json
import math
import os

from geometry import GRID, LANE, ROAD, add, lane_path, length, mul, norm, path_length, r3, right_of, sub, yaw_of, G
import hill
from prefabs import LOAD_SCRIPTS, UNLOAD_SCRIPTS, shuttle
from scene import boxc, inst, obj, waypoints

PLAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "plan.json")


def load_plan(path=PLAN):
    with open(path) as f:
        return json.load(f)


TRUCK_SPEED, CAR_SPEED = 36, 28


def pts(grid_points):
    return [G(x, z) for x, z in grid_points]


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


def route_nodes(points):
    """The town's crossings a leg passes (not the hill's corners): (where, direction in, direction out, straight)."""
    out = []
    for a, b, c in zip(points, points[1:], points[2:]):
        gx, gz = b[0] / GRID, b[2] / GRID
        if all(abs(v - round(v)) < 1e-6 for v in (gx, gz)) and gz < 2.5:
            d1, d2 = norm(sub(b, a)), norm(sub(c, b))
            out.append((b, d1, d2, abs(d1[0] * d2[0] + d1[2] * d2[2]) > 0.999))
    return out


def arm_room(node, v):
    """How far a cross street runs from a crossing in direction v: to the next crossing's kerb, or a short stub
    where the town ends (the hill's road counts as a stub)."""
    gx, gz = round(node[0] / GRID + v[0]), round(node[2] / GRID + v[2])
    return 48 if abs(gx) <= 2 and abs(gz) <= 2 else 24


def full_free_arm(node):
    """Whether the cross street the route does not take at a turn runs a whole block (not a stub at the town's
    edge, too short for a car to stay clear of the turn while it shuttles)."""
    x, d1, d2, _ = node
    r = right_of(d1)
    side = mul(r, -1) if d2[0] * r[0] + d2[2] * r[2] > 0.5 else r
    return arm_room(x, side) > 40


def node_shuttle(node):
    """The path of a car at a crossing, along the cross street (the crossing's local x): across the route where it
    goes straight; where it turns, up to the kerb of the crossing on the street the route does not take and back,
    clear of the truck's turn."""
    x, d1, d2, straight = node
    r = right_of(d1)
    near, far = arm_room(x, mul(r, -1)), arm_room(x, r)
    if not straight:
        if d2[0] * r[0] + d2[2] * r[2] > 0.5:
            far = -(ROAD / 2 - 1)  # turning right: the car keeps to the left arm
        else:
            near = -(ROAD / 2 + 6)  # turning left: to the right arm, clear of the truck's lane in
    return shuttle(near, far)


def shifted(ring, k):
    k %= len(ring)
    return ring[k:] + ring[:k]


def path_overrides(ring, at, yaw):
    """A shuttling car's waypoints, in the frame of its instance at `at` turned by `yaw`, each on the ground."""
    c, s_ = math.cos(math.radians(yaw)), math.sin(math.radians(yaw))
    base = hill.height_at(at[0], at[2])
    out = []
    for p in ring:
        wx, wz = at[0] + p[0] * c + p[2] * s_, at[2] - p[0] * s_ + p[2] * c
        out.append([p[0], hill.height_at(wx, wz) - base, p[2]])
    over = {"Path/P%d.position" % k: r3(p) for k, p in enumerate(out)}
    over["Car.position"] = r3(out[0])
    return over


def settle(o):
    """Stands a level's pieces on the ground: an object placed in the level's frame is lifted to the ground's height
    where it stands; one with no place of its own is a group whose children are placed in that frame."""
    if "position" in o or "prefab" in o:
        p = o.get("position", [0, 0, 0])
        o["position"] = r3(hill.on_ground(p))
        return
    for k in o.get("children", []):
        settle(k)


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

    # The autopilot's legs; each names the zone it drives to, which the guide trail leads to once it is shown.
    legs = []
    path1 = lane_path(leg1)
    if L["load"] == "L":
        path1[-1] = r3(add(B, mul(dB, 3.0)))
        legs.append(obj("Leg1", comps=[{"type": "AutopilotLeg", "label": "truck to the loading bay", "vehicle": "Truck",
                                        "speed": TRUCK_SPEED, "stop": True, "approach": 12, "approachSpeed": 4,
                                        "zone": "Load"}],
                        children=waypoints(path1)))
    else:
        legs.append(obj("Leg1", comps=[{"type": "AutopilotLeg", "label": "truck to the loading bay", "vehicle": "Truck",
                                        "speed": TRUCK_SPEED, "stop": True, "zone": "Load"}], children=waypoints(path1)))
    legs.append(obj("Leg2", comps=[{"type": "AutopilotLeg", "label": "car up the ramp onto the truck", "vehicle": "Car",
                                    "path": "Truck/Guides/Board", "speed": 9, "stop": True, "approach": 9,
                                    "approachSpeed": 6, "zone": board}]))
    path3 = lane_path(leg3)
    path3[0] = r3(add(B, mul(dB, 10)))
    path3.append(r3(add(U, mul(dU, 4))))
    legs.append(obj("Leg3", comps=[{"type": "AutopilotLeg", "label": "loaded truck to the unloading bay", "vehicle": "Truck",
                                    "speed": TRUCK_SPEED, "approach": 14, "approachSpeed": 8, "zone": "Unload"}], children=waypoints(path3)))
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
                                        "speed": CAR_SPEED, "zone": "AfterUnload/Finish"}], children=waypoints(path4)))
        # Shown by the unloading zone once the truck is held: the finish, and a gate over the bed and the ramp
        # that keeps the ramp down while the car is on either.
        gate_at = add(T0, mul(dU, -5.05))
        kids.append(obj("AfterUnload", shown=False, children=[
            obj("RampGate", gate_at, [0, yaw_of(dU), 0], comps=[boxc([2.0, 2.3, 8.9], [0, 1.45, 0], trigger=True),
                                                                 {"type": "Gate", "anm": "Truck/Ramp#Animator"}]),
            inst("Finish", "prefabs/Finish.json", E, [0, yaw_of(dE), 0], shown=True)]))
        route_len += path_length(path4)
    kids.append(obj("Route", children=legs))

    # Traffic: cars shuttling across the route's crossings, those with a stop zone first (at the crossings it goes
    # straight over, then those where it turns), the rest without one at the crossings left, then along streets the
    # route drives, so every car of the level meets the truck or the cargo car somewhere.
    legs13 = route_nodes(leg1) + route_nodes(leg3)
    straight = [c for c in legs13 if c[3]]
    turns = [c for c in legs13 if not c[3] and full_free_arm(c)]
    zoned = spread(straight, L["T"])
    zoned += spread(turns, L["T"] - len(zoned))
    left = [c for c in legs13 + route_nodes(pts(L.get("leg4", []))) if c not in zoned and (c[3] or full_free_arm(c))]
    free = spread(left, L["cars"] - len(zoned))
    traffic = []
    for i, node in enumerate(zoned + free):
        x, u = node[0], node[1]
        ring = shifted(node_shuttle(node), 3 * i + n)
        zone = i < len(zoned)
        over = path_overrides(ring, x, yaw_of(u))
        colours = ["#5B8DB8", "#C0392B", "#27AE60", "#8E44AD", "#D68910", "#2C3E50"] if zone else \
            ["#7F8C8D", "#E67E22", "#16A085", "#C0392B", "#2980B9"]
        over["Car/Body#Model.colour"] = over["Car/Body#Model[1].colour"] = colours[(i + n) % len(colours)]
        if zone:
            kind = "A" if (i + n) % 2 == 0 else "T"
            traffic.append(inst("Crossing%d" % (i + 1), "prefabs/Crossing%s.json" % kind, x, [0, yaw_of(u), 0],
                                overrides=over))
        else:
            traffic.append(inst("Traffic%d" % (i + 1 - len(zoned)), "prefabs/Traffic.json", x, [0, yaw_of(u), 0],
                                overrides=over))
    # More cars than crossings: up and down streets the route drives along (not where the bays are).
    segs = [(a, b) for line in (leg1, leg3) for a, b in list(zip(line, line[1:]))[1:-1] if length(sub(b, a)) > 100]
    for i, (a, b) in enumerate(spread(segs, L["cars"] - len(traffic))):
        u = norm(sub(b, a))
        mid = mul(add(a, b), 0.5)
        ring = shifted(shuttle(GRID / 2 - 16, GRID / 2 - 16), 5 * i + n)
        over = path_overrides(ring, mid, yaw_of(u) - 90)
        over["Car/Body#Model.colour"] = over["Car/Body#Model[1].colour"] = \
            ["#7F8C8D", "#E67E22", "#16A085", "#C0392B", "#2980B9"][(i + n) % 5]
        traffic.append(inst("Traffic%d" % (len(traffic) + 1 - len(zoned)), "prefabs/Traffic.json", mid,
                            [0, yaw_of(u) - 90, 0], overrides=over))
    kids += traffic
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
    for k in kids:
        settle(k)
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
