"""The level pieces written as prefabs: bays, finish, traffic, pedestrians, gates, guides and props."""
import math

from palette import *  # noqa: F401,F403
from scene import boxc, inst, model, obj, waypoints, write_scene
from vehicles import car_model, cargo_car, hauler_model, ramp, rig_model, traffic_car_model, truck_bodies, truck_model


def guide_arrow(name="Arrow", pos=(0, 6, 0), shown=True):
    """A bright arrow pointing down at what it marks, turning: two flat arrows crossed, each a shaft over a broad
    head (two wedges back to back), so that its outline reads as an arrow from every side."""
    def fin(k, yaw):
        head = [obj("Head%d" % i, [0, -0.1, side * 0.55], [180, 0 if side > 0 else 180, 0],
                    comps=[model("wedge", [0.3, 1.4, 1.1], ORANGE)]) for i, side in enumerate((1, -1))]
        return obj("Fin%d" % k, rot=[0, yaw, 0], comps=[model("box", [0.3, 1.9, 0.7], ORANGE, [0, 1.5, 0])],
                   children=head)
    return obj(name, list(pos), shown=shown, comps=[{"type": "arrowrotation"}], children=[fin(1, 0), fin(2, 90)])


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
        # The model car's way off the truck to the finish, laid in the bay: from beside the held truck's tail.
        children.append(obj("CarMove", tag="carmove", comps=[trig], children=[
            obj("DriveOff", children=waypoints([[0, 0, -10.5], [0, 0, -15], [0, 0, -18.9]]))]))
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


def look_ahead(mover, width, height, reach, start, wait_for):
    """A trigger `reach` metres long from `start` ahead of a mover, holding it while a body it waits for is inside."""
    return obj("Ahead", comps=[boxc([width, height, reach], [0, height / 2 + 0.2, start + reach / 2], trigger=True),
                               {"type": "LookAhead", "mover": mover + "#PathFollower", "waitFor": wait_for}])


TRAFFIC_WAITS_FOR = ["Player", "Car", "man"]


def crossing(kind):
    """A traffic car shuttling along a cross street, and the zone on our road that stops it while the truck is near."""
    script = {"type": "avoidtrafic" if kind == "A" else "trafic", "car": "Car"}
    if kind == "A":
        script["_tires"] = ["Car/Body/Wheel%d" % i for i in range(4)]
    body = traffic_car_model("#5B8DB8", tyres_turn=True)
    car = obj("Car", tag="TrafficCar", comps=[
        {"type": "PhysicsBody", "mass": 1200, "kinematic": True}, boxc([1.8, 1.3, 4.2], [0, 0.85, 0]),
        {"type": "PathFollower", "path": "Path", "speed": 8 if kind == "A" else 7, "loop": True}], children=[
        dict(body, name="Body"), look_ahead("Car", 2.0, 1.4, 5.0, 2.3, TRAFFIC_WAITS_FOR)])
    return obj("Crossing", children=[
        obj("Stop", comps=[boxc([10, 3, 36], [0, 1.5, -10], trigger=True), script]),
        car, obj("Path", children=waypoints([[0, 0, 0]] * SHUTTLE_POINTS))])


SHUTTLE_POINTS = 10


def through_traffic():
    """A traffic car going up and down a street the route does not use."""
    body = traffic_car_model("#5B8DB8", tyres_turn=True)
    car = obj("Car", tag="TrafficCar", comps=[
        {"type": "PhysicsBody", "mass": 1200, "kinematic": True}, boxc([1.8, 1.3, 4.2], [0, 0.85, 0]),
        {"type": "PathFollower", "path": "Path", "speed": 9, "loop": True}], children=[
        dict(body, name="Body"), look_ahead("Car", 2.0, 1.4, 5.0, 2.3, TRAFFIC_WAITS_FOR)])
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
        model("capsule", [0.55, 1.35, 0.55], colour, [0, 0.8, 0]), model("sphere", [0.36, 0.36, 0.36], "#E0B894", [0, 1.68, 0])],
        children=[look_ahead("Walker", 1.6, 1.6, 1.6, 0.4, ["Player", "Car"])])
    zebra = obj("Zebra", comps=[model("box", [0.5, 0.01, 3.0], WHITE, [x, 0.056, 0], shadow=False) for x in range(-4, 5)])
    return obj("Crosswalk", children=[walker, obj("Path", children=waypoints([[-8, 0, 0], [8, 0, 0]])), zebra])


def gate():
    bar = obj("Bar", [-5.3, 1.05, 0], comps=[
        boxc([10, 0.5, 0.6], [5, 0, 0]),  # solid whether closed, opening or open: a truck must wait for it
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
        # The hub turns about its own x, the axle; the tyre on it lies on its side along that axle.
        kids.append(obj("Wheel%d" % i, [x, 0.4, 0], comps=[{"type": "tyre_rotation"}], children=[
            obj("Tyre", rot=[0, 0, 90], comps=[model("cylinder", [0.8, 0.12, 0.8], "#6B4A2E"),
                                               model("box", [0.7, 0.14, 0.08], "#4A3320")])]))
    return obj("Cart", comps=[boxc([1.6, 1.0, 2.4], [0, 0.9, 0]), model("box", [1.5, 0.5, 2.4], "#8A6A4A", [0, 0.9, 0])],
               children=kids)


def show_truck():
    return obj("ShowTruck", children=[
        obj("Turntable", comps=[model("cylinder", [10, 0.3, 10], "#BFB7A8", [0, 0.15, 0])]),
        obj("Truck", [0, 0.3, 0], comps=[{"type": "truckrotate", "speed": 20}], children=[
            inst("Body", "prefabs/TruckModel.json"), *truck_bodies(), ramp(False)])])


def prefabs(out):
    """Writes every prefab under `out`."""
    write_scene(out, "prefabs/TruckModel.json", truck_model())
    write_scene(out, "prefabs/HaulerModel.json", hauler_model())
    write_scene(out, "prefabs/RigModel.json", rig_model())
    write_scene(out, "prefabs/CarModel.json", car_model("#E8A33D"))
    write_scene(out, "prefabs/CargoCar.json", cargo_car())
    write_scene(out, "prefabs/Finish.json", finish())
    for k in "CNL":
        write_scene(out, "prefabs/LoadingBay%s.json" % k, loading_bay(k))
    for k in "UWM":
        write_scene(out, "prefabs/UnloadingBay%s.json" % k, unload_bay(k))
    for k in "AT":
        write_scene(out, "prefabs/Crossing%s.json" % k, crossing(k))
    write_scene(out, "prefabs/Traffic.json", through_traffic())
    write_scene(out, "prefabs/Crosswalk.json", pedestrian())
    write_scene(out, "prefabs/Gate.json", gate())
    write_scene(out, "prefabs/GuideArrow.json", guide_arrow())
    write_scene(out, "prefabs/Fan.json", fan())
    write_scene(out, "prefabs/Cart.json", cart())
    write_scene(out, "prefabs/ShowTruck.json", show_truck())
    write_scene(out, "prefabs/Hint.json", trigger_piece("Hint", [10, 3, 4], {"type": "Instruction", "Instruction1": "Canvas/Notices/Go"}))
    write_scene(out, "prefabs/DirectionHint.json", trigger_piece("Direction", [10, 3, 4], {"type": "dirctioncube", "dirction": "Canvas/Notices/Direction"},
                                                             [guide_arrow(pos=(6.5, 3, 0))]))
    write_scene(out, "prefabs/ArrowSwap.json", trigger_piece("ArrowSwap", [10, 3, 4], {
        "type": "Arrowoff", "Arrow": "Ahead", "Arrow1": "Beyond", "vlc": "Sign", "rope1": "Canvas/Notices/Rope1", "nextcubes": []},
        [guide_arrow("Ahead", (6.5, 4, 0)), guide_arrow("Beyond", (6.5, 4, 30), shown=False),
         obj("Sign", [6.5, 0, 0], comps=[model("box", [0.1, 2.5, 1.6], WHITE, [0, 1.25, 0])])]))
    write_scene(out, "prefabs/Ring.json", obj("Ring", comps=[boxc([6, 3, 2], [0, 1.5, 0], trigger=True), {"type": "circle"},
                                                        model("cylinder", [6, 0.15, 6], ORANGE, [0, 3.2, 0], opacity=0.6, shadow=False)]))
    write_scene(out, "prefabs/CarCheck.json", trigger_piece("CarCheck", [4, 2, 2], {
        "type": "carscript", "rope1": "Canvas/Notices/Rope1", "rope2": "Canvas/Notices/Rope2", "cubeon": "Marker"},
        [obj("Marker", [0, 0.05, 0], shown=False, comps=[model("box", [3, 0.05, 1], ORANGE, opacity=0.7, shadow=False)])]))
    write_scene(out, "prefabs/UnloadArrow.json", trigger_piece("UnloadArrow", [10, 3, 4], {"type": "unloadArrowon", "Arrow": "Arrow"},
                                                           [guide_arrow(pos=(0, 7, 40), shown=False)]))
