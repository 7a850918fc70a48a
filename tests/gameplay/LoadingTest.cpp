// Loading zones: a truck at rest opens its ramp and hands control to the cargo car; with the car on board, control
// goes back to the truck.
#include "MissionScene.h"

namespace qv::test {
namespace {

constexpr double kZoneZ = 30;  // the zone spans z 24 to 36

struct Variant {
    const char* type;
    bool hud;            // ControlChange: the HUD pedals and the rope pointer change hands too
    double ropeSeconds;  // after the hand-over
};
const Variant kVariants[] = {{"ControlChange", true, 6}, {"newscript", false, 4}};

class Loading : public Mission {
protected:
    // A level with one loading zone. Player branch: the zone hands from Truck to Car; Car branch: the other way.
    void loadLevel(const std::string& type, bool hud, const Vec3& truckAt, bool carBranch = false) {
        json script = {{"type", type},
                       {"cube_2", "Cube2"},
                       {"cubeoff", "CubeOff"},
                       {"instructionforrope", "Rope"},
                       {"pleasewait", "Wait"},
                       {"Maincamera", "CamRig"},
                       {"dummy_car", "Dummy"},
                       {"cubes", {"Cubes/L1", "Cubes/L2", "Cubes/L3"}},
                       {"mainCamera", "Follow#VehicleCamera"},
                       {"truck", carBranch ? "Car" : "Truck"},
                       {"car", carBranch ? "Truck" : "Car"}};
        if (hud) {
            script["hand"] = "Hand";
            script["carcontrols"] = "HUD/Controls";
            script["gas"] = "HUD/Gas";
            script["brack"] = "HUD/Brake";
        }
        json truck = withChildren(vehicle("Truck", "truck", truckAt, "Player"), {rampChild()});
        // Car branch: the cargo car has come to rest in the zone and the truck waits, switched off.
        json car = carBranch ? vehicle("Car", "car", {0, 0, kZoneZ}, "Car")
                             : parked(vehicle("Car", "car", {6, 0, kZoneZ}, "Car"));
        if (carBranch) truck["components"][1]["enabled"] = false;
        load({ground(), truck, car, zone("Zone", {0, 1, kZoneZ}, script), plain("Cube2"), plain("CubeOff"),
              plain("Rope", false), plain("Hand", false), plain("Wait", false), plain("CamRig", false),
              plain("Dummy", false),
              plain("Cubes", true, json::array(), {plain("L1", false), plain("L2", false), plain("L3", false)}),
              plain("Follow", true, {{{"type", "VehicleCamera"}}}),
              plain("Hood", true, {{{"type", "Camera"}}}, json::array(), "HoodCamera"),
              plain("HUD", true, json::array(),
                    {plain("Controls"), plain("Gas", true, {{{"type", "Image"}}}, {plain("Stand", false)}),
                     plain("Brake")})});
    }
    // Drives the truck from the start towards the zone; brakes from `brakeAtZ` on. Answers the frame count at which
    // the truck's controller went off (the zone fired), or -1.
    long driveIn(double brakeAtZ, double seconds = 12) {
        drive(*e, 0.6);
        return framesUntil(
            [&] {
                if (at("Truck").position().z > brakeAtZ) drive(*e, 0, 0, 1);
                return !driving("Truck");
            },
            seconds);
    }
    // The hand-over waits for a truck at rest in the zone, however the truck got there.
    long settleIn() {
        return framesUntil([&] { return !driving("Truck"); }, 3);
    }
    bool rampOpen() { return part<Animator>("Truck/Ramp").getBool("IsOpen"); }
};

TEST_F(Loading, DrivingThroughFiresNothingStoppingInsideFiresOnceAndSpendsTheZone) {
    struct Case {
        const char* name;
        double brakeAtZ;
        bool fires;
    } cases[] = {{"drives through", 1e9, false}, {"stops inside", 26, true}};
    for (auto& v : kVariants)
        for (auto& c : cases) {
            SCOPED_TRACE(std::string(v.type) + ", " + c.name);
            fresh();
            loadLevel(v.type, v.hud, {0, 0, 0});
            long fired = driveIn(c.brakeAtZ);
            EXPECT_EQ(fired > 0, c.fires);
            EXPECT_EQ(rampOpen(), c.fires);
            if (!c.fires) {
                EXPECT_GT(at("Truck").position().z, kZoneZ + 10) << "it went right through";
                continue;
            }
            EXPECT_LT(part<VehicleController>("Truck").speed(), 1);
            // Spent: a truck at rest in it again, or a cargo car, sets nothing off.
            frames(framesFor(3));
            part<VehicleController>("Truck").setEnabled(true);
            part<Animator>("Truck/Ramp").setBool("IsOpen", false);
            moveTo("Car", {0, 0.5, kZoneZ});
            drive(*e, 0, 0, 1);
            frames(framesFor(3));
            EXPECT_TRUE(driving("Truck"));
            EXPECT_FALSE(rampOpen());
            EXPECT_TRUE(shown("Truck")) << "the Car branch did not fire either";
            EXPECT_TRUE(errors().empty()) << errors().front();
        }
}

TEST_F(Loading, RestMeansBelowOneKmhExactly) {
    struct Case {
        double kmh;
        bool fires;
    } cases[] = {{0, true}, {0.999, true}, {1.0, false}, {1.001, false}, {30, false}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.kmh);
        fresh();
        ControlChangeAtSpeed::kmh = c.kmh;
        loadLevel("ControlChangeAtSpeed", true, {0, 0, kZoneZ});
        frames(framesFor(1));
        EXPECT_EQ(!driving("Truck"), c.fires);
    }
}

TEST_F(Loading, PlayerBranchHandsOverToTheCarAt2sAndTakesTheRopeHintAway) {
    for (auto& v : kVariants) {
        SCOPED_TRACE(v.type);
        fresh();
        loadLevel(v.type, v.hud, {0, 0, 0});
        Vec3 carAt = at("Car").position();
        ASSERT_GT(driveIn(26), 0);
        // At once: the ramp opens, the truck keeps a dynamic body with its controller off, the car rides on it.
        EXPECT_TRUE(part<Animator>("Truck/Ramp").enabled());
        EXPECT_TRUE(rampOpen());
        EXPECT_FALSE(frozen("Truck"));
        EXPECT_EQ(at("Car").parent(), &at("Truck"));
        EXPECT_NEAR((at("Car").position() - carAt).length(), 0, 1e-6) << "attached where it stood";

        frames(119);
        EXPECT_FALSE(driving("Car"));
        EXPECT_TRUE(shown("Cube2"));
        frames(1);  // 2 s
        EXPECT_TRUE(driving("Car"));
        EXPECT_FALSE(frozen("Car"));
        EXPECT_FALSE(shown("Cube2"));
        EXPECT_TRUE(shown("Cubes/L1"));
        EXPECT_FALSE(shown("Cubes/L2"));
        EXPECT_FALSE(part<Camera>("Hood").enabled());
        EXPECT_TRUE(shown("Hood")) << "loading only switches the hood camera off";
        EXPECT_TRUE(shown("CamRig"));
        EXPECT_NEAR((at("CamRig").position() - at("Car").position()).length(), 0, 0.05);
        EXPECT_EQ(part<VehicleCamera>("Follow").targetVehicle(), &at("Car"));
        EXPECT_TRUE(shown("Rope"));
        // Only ControlChange takes the HUD pedals over and points at the rope.
        EXPECT_EQ(shown("Hand"), v.hud);
        EXPECT_EQ(shown("HUD/Brake"), !v.hud);
        EXPECT_EQ(shown("HUD/Controls"), !v.hud);
        EXPECT_EQ(part<Image>("HUD/Gas").enabled(), !v.hud);
        EXPECT_EQ(shown("HUD/Gas/Stand"), v.hud);

        frames(framesFor(v.ropeSeconds) - 1);
        EXPECT_TRUE(shown("Rope"));
        frames(1);
        EXPECT_FALSE(shown("Rope"));
        EXPECT_FALSE(shown("Hand"));
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(Loading, TheHandOverFollowsGameTime) {
    loadLevel("ControlChange", true, {0, 0, kZoneZ});
    e->setGameSpeed(0.1);  // the HUD's pause
    ASSERT_GT(settleIn(), 0);
    frames(framesFor(20) - 1);
    EXPECT_FALSE(driving("Car"));
    frames(1);
    EXPECT_TRUE(driving("Car")) << "2 s of game time, 20 s of real time";
}

TEST_F(Loading, LevelNShowsMarkerNAndALevelWithoutOneStillHandsOver) {
    struct Case {
        int level;
        const char* marker;  // null: no entry
    } cases[] = {{1, "Cubes/L1"}, {2, "Cubes/L2"}, {3, "Cubes/L3"}, {4, nullptr}, {0, nullptr}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.level);
        fresh();
        Main_Menu::levlnum = c.level;
        loadLevel("ControlChange", true, {0, 0, kZoneZ});
        frames(framesFor(3));
        for (const char* m : {"Cubes/L1", "Cubes/L2", "Cubes/L3"})
            EXPECT_EQ(shown(m), c.marker && std::string(m) == c.marker) << m;
        EXPECT_TRUE(driving("Car"));
        if (!c.marker) {
            EXPECT_EQ(errors(), std::vector<std::string>{"ControlChange on 'Zone': 'cubes' has no entry for level " +
                                                         std::to_string(c.level)});
        }
    }
}

TEST_F(Loading, CarBranchParksTheCarAndGivesTheTruckBack) {
    for (auto& v : kVariants) {
        SCOPED_TRACE(v.type);
        fresh();
        loadLevel(v.type, v.hud, {0, 0, 0}, true);
        part<Animator>("Truck/Ramp").setBool("IsOpen", true);
        ASSERT_GT(framesUntil([&] { return !shown("Car"); }, 3), 0);
        // At once: the car is parked and hidden, the dummy rides, the ramp closes and the truck drives again.
        EXPECT_FALSE(driving("Car"));
        EXPECT_FALSE(frozen("Car"));
        EXPECT_TRUE(shown("Wait"));
        EXPECT_TRUE(shown("Dummy"));
        EXPECT_FALSE(shown("CubeOff"));
        EXPECT_FALSE(rampOpen());
        EXPECT_TRUE(driving("Truck"));
        EXPECT_EQ(part<Image>("HUD/Gas").enabled(), true);
        EXPECT_EQ(shown("HUD/Gas/Stand"), false);
        // Switched off again in the meantime, the truck's controller comes back on at 2 s.
        part<VehicleController>("Truck").setEnabled(false);
        frames(119);
        EXPECT_FALSE(driving("Truck"));
        EXPECT_TRUE(shown("Cube2"));
        frames(1);
        EXPECT_TRUE(driving("Truck"));
        EXPECT_FALSE(shown("Cube2"));
        EXPECT_TRUE(shown("Cubes/L1"));
        EXPECT_EQ(part<VehicleCamera>("Follow").targetVehicle(), &at("Truck"));
        EXPECT_FALSE(shown("Rope")) << "no rope hint on the way back";
        frames(59);
        EXPECT_TRUE(shown("Wait"));
        frames(1);  // 3 s
        EXPECT_FALSE(shown("Wait"));
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(Loading, CarBranchShowsTheHudOfControlChangeOnly) {
    for (auto& v : kVariants) {
        SCOPED_TRACE(v.type);
        fresh();
        loadLevel(v.type, v.hud, {0, 0, 0}, true);
        at("HUD/Brake").setShown(false);
        at("HUD/Controls").setShown(false);
        part<Image>("HUD/Gas").setEnabled(false);
        ASSERT_GT(framesUntil([&] { return !shown("Car"); }, 3), 0);
        EXPECT_EQ(shown("HUD/Brake"), v.hud);
        EXPECT_EQ(shown("HUD/Controls"), v.hud);
        EXPECT_EQ(part<Image>("HUD/Gas").enabled(), v.hud);
    }
}

// ---- loadcar ----

class LoadCar : public Loading {
protected:
    void loadSimple(const std::string& type) {
        load({ground(), withChildren(vehicle("Truck", "truck", {0, 0, 0}, "Player"), {rampChild()}),
              parked(vehicle("Car", "car", {6, 0, kZoneZ}, "Car")), mover("Visitor", "Car", {30, 1, 0}),
              zone("Zone", {0, 1, kZoneZ},
                   {{"type", type},
                    {"truck", "Truck"},
                    {"car", "Car"},
                    {"cube_1", "Cube1"},
                    {"cube_2", "Cube2"},
                    {"car_Dummy", "Dummy"}}),
              plain("Cube1", false), plain("Cube2"), plain("Dummy", false)});
    }
};

TEST_F(LoadCar, EachEntryHandsOverOnceTheTruckIsAtRestInsideNeverAtSpeed) {
    loadSimple("loadcar");
    const Vec3 carAt = at("Car").position();
    // Driven straight through at speed: the truck keeps its controls and its car stays where it stands.
    EXPECT_LE(driveIn(1e9), 0);
    EXPECT_GT(at("Truck").position().z, kZoneZ + 10) << "it went right through";
    EXPECT_FALSE(rampOpen());
    EXPECT_EQ(at("Car").parent(), nullptr);
    EXPECT_LT((at("Car").position() - carAt).length(), 1e-6) << "the car was dragged";

    // Back out, in again, and brought to rest inside: the hand-over, the car where it was.
    moveTo("Truck", {0, 0, 0});
    part<PhysicsBody>("Truck").setVelocity({0, 0, 0});
    frames(2);
    ASSERT_GT(driveIn(26), 0);
    EXPECT_LT(part<VehicleController>("Truck").speed(), 1);
    EXPECT_TRUE(rampOpen());
    EXPECT_EQ(at("Car").parent(), &at("Truck"));
    EXPECT_LT((at("Car").position() - carAt).length(), 1e-6);
    frames(119);
    EXPECT_FALSE(driving("Car"));
    frames(1);
    EXPECT_TRUE(driving("Car"));
    EXPECT_FALSE(frozen("Car"));
    EXPECT_FALSE(shown("Cube2"));
    EXPECT_TRUE(shown("Cube1"));

    // The truck comes in again: the whole hand-over repeats.
    part<VehicleController>("Car").setEnabled(false);
    part<VehicleController>("Truck").setEnabled(true);
    part<Animator>("Truck/Ramp").setBool("IsOpen", false);
    at("Car").setParent(nullptr);
    moveTo("Truck", {0, 0, kZoneZ - 20});
    frames(2);
    EXPECT_TRUE(driving("Truck"));
    moveTo("Truck", {0, 0, kZoneZ});
    frames(3);  // in, then found at rest there
    EXPECT_FALSE(driving("Truck"));
    EXPECT_TRUE(rampOpen());
    EXPECT_EQ(at("Car").parent(), &at("Truck"));
    frames(120);
    EXPECT_TRUE(driving("Car"));
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(LoadCar, ACarEntryCountsOnlyWhileTheTruckIsAtRestAtThatMoment) {
    loadSimple("loadcarAtSpeed");
    loadcarAtSpeed::kmh = 12;
    moveTo("Visitor", {0, 1, kZoneZ});
    frames(1);
    loadcarAtSpeed::kmh = 0;
    frames(framesFor(1));
    EXPECT_TRUE(shown("Truck")) << "the truck was moving when the car came in";
    moveTo("Visitor", {30, 1, 0});
    frames(1);
    moveTo("Visitor", {0, 1, kZoneZ});
    frames(1);
    EXPECT_FALSE(shown("Truck"));
    EXPECT_FALSE(driving("Truck"));
    EXPECT_TRUE(shown("Dummy"));
    EXPECT_FALSE(rampOpen());
    frames(120);
    EXPECT_TRUE(driving("Car"));
    EXPECT_TRUE(shown("Cube1"));
}

// ---- left open by the level data ----

TEST_F(Loading, AZoneWithoutItsVehiclesDoesNotFireAndSaysWhichIsMissing) {
    load({ground(), vehicle("Truck", "truck", {0, 0, kZoneZ}, "Player"),
          zone("Zone", {0, 1, kZoneZ}, {{"type", "ControlChange"}, {"truck", "Truck"}})});
    frames(framesFor(2));
    EXPECT_TRUE(driving("Truck")) << "nothing to hand over to: the truck keeps its controls";
    EXPECT_EQ(errors(), std::vector<std::string>{"ControlChange on 'Zone': 'car' is empty"}) << "once, not each step";
}

TEST_F(Loading, EmptyMarkerAndHudFieldsAreSkippedAndTheHandOverGoesOn) {
    json truck = withChildren(vehicle("Truck", "truck", {0, 0, kZoneZ}, "Player"), {rampChild()});
    load({ground(), truck, parked(vehicle("Car", "car", {6, 0, kZoneZ}, "Car")),
          zone("Zone", {0, 1, kZoneZ}, {{"type", "ControlChange"}, {"truck", "Truck"}, {"car", "Car"}})});
    frames(framesFor(9));
    EXPECT_TRUE(driving("Car"));
    EXPECT_FALSE(frozen("Car"));
    for (const char* field :
         {"cube_2", "Maincamera", "mainCamera", "brack", "carcontrols", "instructionforrope", "hand", "gas"})
        EXPECT_TRUE(logged(std::string("ControlChange on 'Zone': '") + field + "' is empty")) << field;
    EXPECT_TRUE(logged("ControlChange on 'Zone': 'cubes' has no entry for level 1"));
}

TEST_F(Loading, WithoutARampTheHandOverStillHappens) {
    load({ground(), vehicle("Truck", "truck", {0, 0, kZoneZ}, "Player"),
          parked(vehicle("Car", "car", {6, 0, kZoneZ}, "Car")),
          zone("Zone", {0, 1, kZoneZ}, {{"type", "newscript"}, {"truck", "Truck"}, {"car", "Car"}})});
    frames(framesFor(3));
    EXPECT_TRUE(driving("Car"));
    EXPECT_TRUE(logged("newscript on 'Zone': no shown object is tagged \"sphere\" (the ramp)"));
}

}  // namespace
}  // namespace qv::test
