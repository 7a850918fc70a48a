"""The player's truck, the cargo car and the models the traffic drives."""
import math

from palette import *  # noqa: F401,F403
from scene import boxc, inst, model, obj, waypoints


# The wheels a VehicleController turns, in the order of its physics wheels (front left, front right, rear left, rear
# right), each with its origin at the wheel's centre.
def wheel_objs(track, front, rear, radius, width):
    out = []
    for i, (x, z) in enumerate([(-track, front), (track, front), (-track, rear), (track, rear)]):
        out.append(obj("Wheel%d" % i, [x, radius, z], [0, 0, 90], [
            model("cylinder", [2 * radius, width, 2 * radius], TYRE),
            model("cylinder", [1.2 * radius, width + 0.04, 1.2 * radius], RIM)]))
    return out


def wheel_paths(body):
    """The wheels of a body made by wheel_objs, as a VehicleController names them."""
    return ["%s/Wheel%d" % (body, i) for i in range(4)]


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


def bed_parts():
    """The bed and what sits on it, the same on every truck (the cargo car and the ramp need them where they are)."""
    return [
        model("box", [1.2, 0.3, 8.6], "#2B2B2E", [0, 0.75, -0.4]),  # chassis beams
        model("box", [2.5, 0.4, 5.1], "#5A5E63", [0, BED - 0.2, -2.05]),  # bed
        model("box", [0.12, 0.5, 5.1], None, [-1.19, BED + 0.25, -2.05], material="TruckBody"),  # side rails
        model("box", [0.12, 0.5, 5.1], None, [1.19, BED + 0.25, -2.05], material="TruckBody"),
        model("box", [0.5, 0.2, 0.06], "#D7263D", [-0.9, 0.9, -4.63], shadow=False),  # tail lamps
        model("box", [0.5, 0.2, 0.06], "#D7263D", [0.9, 0.9, -4.63], shadow=False),
    ]


def hauler_model():
    """The shop's first truck: a bonneted cab with twin exhaust stacks and a roof visor."""
    parts = bed_parts() + [
        model("box", [2.3, 1.1, 1.5], None, [0, 1.45, 3.15], material="TruckBody"),  # bonnet
        model("box", [2.0, 0.5, 0.08], "#1C1C1F", [0, 1.3, 3.92], shadow=False),  # grille
        model("box", [2.5, 2.2, 1.9], None, [0, 2.1, 1.45], material="TruckBody"),  # cab
        model("box", [2.2, 0.8, 0.06], GLASS, [0, 2.65, 2.42], shadow=False),  # windscreen
        model("box", [0.06, 0.7, 1.1], GLASS, [-1.27, 2.65, 1.55], shadow=False),
        model("box", [0.06, 0.7, 1.1], GLASS, [1.27, 2.65, 1.55], shadow=False),
        model("box", [2.5, 0.12, 0.5], "#2B2B2E", [0, 3.25, 2.3]),  # visor
        model("cylinder", [0.16, 2.6, 0.16], "#C0C4C8", [-1.36, 2.3, 0.6]),  # exhaust stacks
        model("cylinder", [0.16, 2.6, 0.16], "#C0C4C8", [1.36, 2.3, 0.6]),
        model("box", [2.6, 0.35, 0.25], "#C0C4C8", [0, 0.85, 3.98]),  # chrome bumper
        model("cylinder", [0.32, 0.06, 0.32], "#FFF3C0", [-0.95, 1.4, 3.92], shadow=False),  # round lamps
        model("cylinder", [0.32, 0.06, 0.32], "#FFF3C0", [0.95, 1.4, 3.92], shadow=False),
        model("box", [2.5, 1.0, 0.15], None, [0, 1.8, 0.45], material="TruckBody"),  # headboard
    ]
    return obj("HaulerModel", comps=parts, children=wheel_objs(1.05, 2.4, -2.2, 0.5, 0.45))


def rig_model():
    """The shop's second truck: a tall flat-nosed cab with a roof fairing, light bar, bull bar and side tanks."""
    parts = bed_parts() + [
        model("box", [2.5, 2.7, 3.3], None, [0, 2.25, 2.25], material="TruckBody"),  # cab
        model("box", [2.3, 0.6, 1.6], None, [0, 3.9, 1.7], material="TruckBody"),  # roof fairing
        model("box", [2.2, 1.0, 0.06], GLASS, [0, 2.85, 3.92], shadow=False),  # windscreen
        model("box", [0.06, 0.9, 1.4], GLASS, [-1.27, 2.85, 2.9], shadow=False),
        model("box", [0.06, 0.9, 1.4], GLASS, [1.27, 2.85, 2.9], shadow=False),
        model("box", [1.6, 0.12, 0.12], "#FFB000", [0, 3.65, 3.6], shadow=False),  # light bar
        model("box", [2.6, 0.6, 0.2], "#2B2B2E", [0, 1.0, 4.0]),  # bull bar
        model("box", [2.0, 0.1, 0.1], "#2B2B2E", [0, 1.45, 4.0]),
        model("box", [0.4, 0.25, 0.06], "#FFF3C0", [-0.9, 1.35, 3.93], shadow=False),  # lamps
        model("box", [0.4, 0.25, 0.06], "#FFF3C0", [0.9, 1.35, 3.93], shadow=False),
        model("cylinder", [0.55, 1.2, 0.55], "#C0C4C8", [-1.2, 1.0, 0.9]),  # fuel tanks
        model("cylinder", [0.55, 1.2, 0.55], "#C0C4C8", [1.2, 1.0, 0.9]),
        model("box", [2.5, 1.0, 0.15], None, [0, 1.8, 0.45], material="TruckBody"),  # headboard
    ]
    return obj("RigModel", comps=parts, children=wheel_objs(1.05, 2.4, -2.2, 0.5, 0.45))


def truck_bodies():
    """The shop's trucks beside the first one's body: each truck shows the one the player drives."""
    return [inst("Body2", "prefabs/HaulerModel.json", shown=False), inst("Body3", "prefabs/RigModel.json", shown=False)]


RAMP_LEN = 3.9
BED = 1.15  # height of the bed's floor


def ramp(with_physics):
    """The ramp hinged at the back of the bed: folded forward flat on the bed when closed, flipped back over its hinge
    down to the road when open. Its frame takes the body's colour; the treads are on the face that is up when open."""
    comps = [model("box", [2.0, 0.1, RAMP_LEN], "#7A7F85", [0, 0.05, RAMP_LEN / 2]),
             model("box", [0.12, 0.16, RAMP_LEN], None, [-1.04, 0.08, RAMP_LEN / 2], material="TruckBody"),
             model("box", [0.12, 0.16, RAMP_LEN], None, [1.04, 0.08, RAMP_LEN / 2], material="TruckBody")]
    for k in range(5):  # treads
        comps.append(model("box", [1.9, 0.04, 0.08], "#5A5E63", [0, -0.02, 0.4 + k * 0.75], shadow=False))
    if with_physics:
        comps += [boxc([2.2, 0.16, RAMP_LEN], [0, 0.08, RAMP_LEN / 2]),
                  {"type": "Animator", "enabled": False, "axis": [1, 0, 0], "openAngle": -round(180 + math.degrees(math.asin((BED - 0.04) / RAMP_LEN)), 1), "openTime": 1.5, "solidOnlyOpen": True}]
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
        {"type": "VehicleController", "preset": "car", "enabled": False, "wheels": wheel_paths("Body")},
        boxc([1.8, 1.1, 4.2], [0, 0.9, 0])], children=[
        inst("Body", "prefabs/CarModel.json", overrides={"#Model.colour": "#E8A33D", "#Model[1].colour": "#E8A33D"}),
        level_tag()])


def truck():
    """The player's truck. Its solid shape: cab, bed and rails, and the ramp, a part of the body that turns.

    Over the bed: the boarding zones (armed by each level's loading zone). Round it: the hazard sensor. Under it: the autopilot's guides for boarding,
    for leaving the bed backwards and for a model car that drives off by itself."""
    # Its handling as tuned with the ramp standing at the back: the folded ramp leaves the inertia as it was.
    comps = [{"type": "PhysicsBody", "mass": 8000, "inertiaSize": [2.5, 4.3, 8.7]},
             boxc([2.5, 2.3, 3.3], [0, 2.05, 2.25]),
             boxc([2.5, 0.4, 5.1], [0, BED - 0.2, -2.05]),
             boxc([0.12, 0.5, 5.1], [-1.19, BED + 0.25, -2.05]),
             boxc([0.12, 0.5, 5.1], [1.19, BED + 0.25, -2.05]),
             {"type": "VehicleController", "preset": "truck",
              "wheels": wheel_paths("Body") + wheel_paths("Body2") + wheel_paths("Body3")},
             {"type": "movecarscript", "Model_Carmove": "DummyCar", "car": "DummyCar/Straps", "mycar": "Delivered"}]
    still = {"#Model.colour": "#E8A33D", "#Model[1].colour": "#E8A33D"}  # the cargo car's, riding on the truck
    dummy = obj("DummyCar", [0, BED + 0.1, -2.3], shown=False, tag="Car", comps=[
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
        inst("Body", "prefabs/TruckModel.json"), *truck_bodies(), ramp(True),
        obj("HoodCamera", [0, 2.45, 4.2], shown=False, tag="HoodCamera", comps=[{"type": "Camera", "fieldOfView": 70}]),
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


BOARD_KIND = {"C": "ControlChange", "N": "newscript"}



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
