// Unloading: the truck is frozen and the real cargo car comes back drivable; the swap trigger; the scripted drive-off.
#include "MissionScene.h"

namespace qv::test {
namespace {

// The truck starts at z 0, well short of the zones, so a scene can load and settle before enter()
// causes the entry.
constexpr double kZoneZ = 30;

// loadLevel builds the scene and lets it settle for a second; enter() then puts the truck in the
// zone. The tests count their frames from the end of enter(), 60 to a second, and check one frame
// before each delayed step as well as on it.
class Unloading : public Mission {
protected:
    // The loaded truck waits before the zone; the cargo car is hidden on it, the dummy shown.
    void loadLevel(const std::string& type, bool hud, bool hoodCamera = true) {
        json script = {{"type", type},
                       {"dummyCar", "Truck/Dummy"},
                       {"p1", "P1"},
                       {"p2", "P2"},
                       {"followcam", "Follow"},
                       {"car", "Truck/Car"},
                       {"truck", "Truck"},
                       {"instructionropeunload", "Hint"},
                       {"pleasewait", "Wait"},
                       {"Maincamera", "CamRig"},
                       {"mainCamera", "Chase#VehicleCamera"}};
        // The HUD objects are in the scene either way; only the script's references to them are
        // optional. Without them the tests can check that the objects stay as they were.
        if (hud) {
            script["rope1"] = "Rope1";
            script["rope2"] = "Rope2";
            script["carcontrols"] = "HUD/Controls";
            script["race"] = "HUD/Race";
            script["brack"] = "HUD/Brake";
        }
        json car = parked(vehicle("Car", "car", {0, 3.1, -1}, "Car"));
        car["shown"] = false;
        // The starting states are the opposite of what unloading should leave: P1 and Rope2 are
        // shown, P2, Rope1, Hint and Wait hidden. Each check after the entry therefore sees a
        // change.
        std::vector<json> objects = {ground(),
                                     withChildren(vehicle("Truck", "truck", {0, 0, 0}, "Player"),
                                                  {rampChild(), plain("Dummy"), car}),
                                     zone("Zone", {0, 1, kZoneZ}, script),
                                     plain("P1"),
                                     plain("P2", false),
                                     plain("Rope1", false),
                                     plain("Rope2"),
                                     plain("Hint", false),
                                     plain("Wait", false),
                                     plain("CamRig", false),
                                     plain("Follow", true, {{{"type", "VehicleCamera"}}}),
                                     plain("Chase", true, {{{"type", "VehicleCamera"}}}),
                                     plain("HUD", true, json::array(),
                                           {plain("Controls"), plain("Race"),
                                            plain("Brake", true, {{{"type", "Image"}}}, {plain("Stand", false)})})};
        // None of the script's fields name the hood camera; it carries the HoodCamera tag instead,
        // so a level can be built without it.
        if (hoodCamera) objects.push_back(plain("Hood", true, {{{"type", "Camera"}}}, json::array(), "HoodCamera"));
        load(objects);
        frames(framesFor(1));
    }
    void enter() {
        // The truck is teleported rather than driven, and the single frame lets the zone notice
        // it. What the script does at once can be checked straight after.
        moveTo("Truck", {0, 0, kZoneZ});
        frames(1);
    }
};

TEST_F(Unloading, TheTruckFreezesAndTheCarComesBackAt1sNoticesGoAt2sAnd7s) {
    // Both script types must behave alike. Only the first is given the HUD fields, so v.hud also
    // says which HUD checks expect a change.
    struct Variant {
        const char* type;
        bool hud;
    } variants[] = {{"unloadscript", true}, {"newunload", false}};
    for (auto& v : variants) {
        SCOPED_TRACE(v.type);
        fresh();
        loadLevel(v.type, v.hud);
        enter();
        EXPECT_TRUE(frozen("Truck"));
        EXPECT_FALSE(driving("Truck"));
        EXPECT_FALSE(shown("P1"));
        EXPECT_TRUE(shown("P2"));
        // The entry switches the ramp's animator on without touching its IsOpen parameter.
        EXPECT_TRUE(part<Animator>("Truck/Ramp").enabled());
        EXPECT_FALSE(part<Animator>("Truck/Ramp").getBool("IsOpen")) << "left as it was";
        EXPECT_EQ(shown("HUD/Race"), !v.hud);
        EXPECT_EQ(shown("HUD/Controls"), !v.hud);
        // Taken after the entry frame, so it is the place where the truck froze; the end of the
        // test compares it exactly, with no tolerance.
        Vec3 held = at("Truck").position();

        // Stops one frame short of the second, so a car that comes back early fails here and one
        // that comes late fails after the next frame.
        frames(59);
        EXPECT_FALSE(shown("Car"));
        frames(1);  // 1 s
        EXPECT_TRUE(shown("Car"));
        EXPECT_TRUE(driving("Car"));
        EXPECT_FALSE(frozen("Car"));
        EXPECT_FALSE(shown("Truck/Dummy"));
        EXPECT_TRUE(shown("Wait"));
        EXPECT_TRUE(shown("Hint"));
        EXPECT_FALSE(shown("Hood")) << "unloading hides the hood camera too";
        EXPECT_FALSE(part<Camera>("Hood").enabled());
        EXPECT_TRUE(shown("CamRig"));
        // The two cameras are wired differently, Follow as an object and Chase as a component by
        // "Chase#VehicleCamera", and both must end up on the car itself.
        EXPECT_EQ(part<VehicleCamera>("Follow").targetVehicle(), &at("Car"));
        EXPECT_EQ(part<VehicleCamera>("Chase").targetVehicle(), &at("Car"));
        EXPECT_EQ(shown("Rope1"), v.hud);
        EXPECT_EQ(shown("Rope2"), !v.hud);
        // The brake loses its image component, and its child Stand is shown in its place. Without
        // the HUD fields both keep their starting state.
        EXPECT_EQ(part<Image>("HUD/Brake").enabled(), !v.hud);
        EXPECT_EQ(shown("HUD/Brake/Stand"), v.hud);

        frames(59);
        EXPECT_TRUE(shown("Wait"));
        frames(1);  // 2 s
        EXPECT_FALSE(shown("Wait"));
        // 299 + 1 frames are 5 s on top of the 2 s already run, so the hint goes 7 s after the
        // entry and 6 s after it appeared.
        frames(299);
        EXPECT_TRUE(shown("Hint"));
        frames(1);  // 7 s
        EXPECT_FALSE(shown("Hint"));
        EXPECT_EQ(at("Truck").position(), held) << "frozen for good";
        // The message is evaluated only when the check fails, that is when there is an error, so
        // front() is not called on an empty list.
        EXPECT_TRUE(errors().empty()) << errors().front();
    }
}

TEST_F(Unloading, ASecondEntryRunsItAllAgainAndNoHoodCameraIsNoError) {
    loadLevel("unloadscript", true, false);
    enter();
    // Three seconds take in the car's return at 1 s and the end of the wait notice at 2 s but not
    // the end of the hint at 7 s, so the second entry comes while the first run is unfinished.
    frames(framesFor(3));
    EXPECT_FALSE(shown("Wait"));
    // Shown again by hand, so that finding it hidden later proves the 1 s step ran a second time.
    at("Truck/Dummy").setShown(true);
    moveTo("Truck", {0, 0, kZoneZ - 20});  // teleported out while frozen
    // The zone needs frames with the truck outside it, or the move back would not count as a new
    // entry.
    frames(2);
    enter();
    frames(60);
    EXPECT_TRUE(shown("Wait"));
    EXPECT_TRUE(shown("Hint"));
    EXPECT_FALSE(shown("Truck/Dummy"));
    frames(60);
    EXPECT_FALSE(shown("Wait"));
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Unloading, OnlyTheTruckUnloadsAndAZoneWithoutItsCarLeavesTheTruckFree) {
    load({ground(), vehicle("Truck", "truck", {0, 0, 0}, "Player"), mover("Other", "Car", {20, 1, 0}),
          zone("Zone", {0, 1, kZoneZ}, {{"type", "newunload"}, {"truck", "Truck"}})});
    // Another body goes in first. The one error expected at the end leaves no room for a second
    // from this entry.
    moveTo("Other", {0, 1, kZoneZ});
    frames(1);
    enter();
    // Long enough for the steps due at 1 s and 2 s, so a truck frozen late would show up too.
    frames(framesFor(2));
    EXPECT_FALSE(frozen("Truck"));
    EXPECT_TRUE(driving("Truck"));
    EXPECT_EQ(errors(), std::vector<std::string>{"newunload on 'Zone': 'car' is empty"});
}

// ---- trigger ----

TEST_F(Unloading, SwapTriggerFreezesTheTruckGivesTheCarControlAt1sAndHidesItself) {
    load({ground(), vehicle("Truck", "truck", {0, 0, 0}, "Player"),
          parked(vehicle("Car", "car", {6, 0, kZoneZ}, "Car")), plain("Dummy"), plain("Model", false),
          plain("Follow", true, {{{"type", "VehicleCamera"}}}),
          zone("Swap", {0, 1, kZoneZ},
               {{"type", "trigger"},
                {"loadcar", "Car"},
                {"Truck1", "Truck"},
                {"dummycar", "Dummy"},
                {"dummytruck", "Model"},
                {"followcam", "Follow"}})});
    // The car already stands in the zone at z 30, hidden and parked. The entry must show it at
    // once, while control of it follows a second later.
    at("Car").setShown(false);
    frames(framesFor(1));
    enter();
    EXPECT_TRUE(shown("Car"));
    EXPECT_FALSE(shown("Truck"));
    EXPECT_FALSE(shown("Dummy"));
    EXPECT_TRUE(shown("Model"));
    EXPECT_TRUE(frozen("Truck"));
    EXPECT_FALSE(driving("Truck"));
    EXPECT_TRUE(e->log().contains("chawal", LogLevel::normal));
    frames(59);
    EXPECT_FALSE(driving("Car"));
    // The trigger object has to stay until its delayed step has run; hiding itself is part of that
    // step.
    EXPECT_TRUE(shown("Swap"));
    frames(1);
    EXPECT_EQ(part<VehicleCamera>("Follow").targetVehicle(), &at("Car"));
    EXPECT_TRUE(driving("Car"));
    EXPECT_FALSE(frozen("Car"));
    EXPECT_FALSE(shown("Swap")) << "it reacts to nothing afterwards";
    EXPECT_TRUE(errors().empty()) << errors().front();
}

// ---- movecarscript ----

TEST_F(Unloading, DriveOffHoldsTheVehicle5sAndSwapsTheCarsAt15s) {
    // The road runs 100 m along z at x 20, clear of the truck at x 0, and is longer than the model
    // can cover before the check.
    json road = plain("Road", true, json::array(), {object("W0", {20, 0, 0}), object("W1", {20, 0, 100})});
    json model = object("Model", {20, 0, 0},
                        {{{"type", "PathFollower"}, {"path", "Road"}, {"speed", 5}, {"enabled", false}}});
    json truck =
        vehicle("Truck", "truck", {0, 0, 0}, "Player",
                {{{"type", "movecarscript"}, {"Model_Carmove", "Model"}, {"car", "Parked"}, {"mycar", "Mine"}}});
    // The script sits on the truck, not on the zones, and tells them apart by tag: Start carries
    // carmove, Decoy another tag. They are 30 m apart and their boxes 12 m long, so the truck is
    // in one at a time.
    load({ground(), truck, road, model, plain("Parked"), plain("Mine", false),
          object("Start", {0, 1, kZoneZ}, {box({8, 2, 12}, {}, true)}, json::array(), "carmove"),
          object("Decoy", {0, 1, 60}, {box({8, 2, 12}, {}, true)}, json::array(), "other")});
    frames(framesFor(1));
    enter();
    EXPECT_TRUE(frozen("Truck"));
    EXPECT_TRUE(part<PathFollower>("Model").enabled());
    frames(299);
    EXPECT_TRUE(frozen("Truck"));
    // At speed 5 the model covers about 25 m in 5 s, so 20 leaves some room for how it starts.
    EXPECT_GT(at("Model").position().z, 20) << "the model drives off";
    frames(1);  // 5 s
    EXPECT_FALSE(frozen("Truck"));
    // 600 more frames are 10 s, which makes 15 s from the entry and not from the release at 5 s.
    frames(599);
    // The parked car is removed from the scene rather than hidden, so the test uses maybe(), which
    // gives null for an object that does not exist.
    EXPECT_NE(maybe("Parked"), nullptr);
    EXPECT_FALSE(shown("Mine"));
    frames(1);  // 15 s
    EXPECT_EQ(maybe("Parked"), nullptr);
    EXPECT_TRUE(shown("Mine"));
    // A trigger with another tag does nothing.
    moveTo("Truck", {0, 0, 60});
    frames(1);
    EXPECT_FALSE(frozen("Truck"));
    EXPECT_TRUE(errors().empty()) << errors().front();
}

TEST_F(Unloading, UnloadArrowShowsItsArrowWhenTheTruckEnters) {
    load({ground(), vehicle("Truck", "truck", {0, 0, 0}, "Player"), mover("Other", "Car", {20, 1, 0}),
          plain("Arrow", false), zone("Zone", {0, 1, kZoneZ}, {{"type", "unloadArrowon"}, {"Arrow", "Arrow"}})});
    // The other body, tagged Car, goes in first and must leave the arrow hidden; the same zone
    // then shows it for the truck, tagged Player.
    moveTo("Other", {0, 1, kZoneZ});
    frames(1);
    EXPECT_FALSE(shown("Arrow"));
    enter();
    EXPECT_TRUE(shown("Arrow"));
}

}  // namespace
}  // namespace qv::test
