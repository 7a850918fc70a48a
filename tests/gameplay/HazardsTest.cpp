// Hazards: the damage sensor and the failed level, traffic that stops for the truck and sounds the horn, gates.
#include "MissionScene.h"
#include "device/Device.h"

namespace qv::test {
namespace {

// Gives the hazard tests their common moves: a mover parked far away is put into a zone, and one
// step lets the script see the contact. The subclasses add a scene each, the damage sensor or a
// car on a road, and the tests read the effects from panels, the log, the device and the game
// speed.
class Hazards : public Mission {
protected:
    void enter(const std::string& mover, const Vec3& at = {0, 1, 0}) {
        moveTo(mover, at);
        step();
    }
    void leave(const std::string& mover) {
        moveTo(mover, {100, 1, 0});
        step();
    }
    int hornCalls() { return static_cast<int>(part<HornProbe>("horn").calls.size()); }
};

// ---- End1 ----

class Sensor : public Hazards {
protected:
    // The movers start at x = 100, outside the zone, so nothing is hit until a test calls enter().
    void loadSensor() {
        load({ground(),
              zone("Sensor", {0, 1, 0},
                   {{"type", "End1"},
                    {"EndPenal", "Failed"},
                    {"killman", "Killed"},
                    {"drive", "Hit"},
                    {"Health", "Bar#Slider"}},
                   {4, 2, 4}),
              plain("Failed", false), plain("Killed", false), plain("Hit", false),
              plain("Bar", true, {{{"type", "Slider"}, {"minValue", 0}, {"maxValue", 100}}}),
              mover("Traffic", "TrafficCar", {100, 1, 0}), mover("Man", "man", {100, 1, 0})});
    }
    float health() { return part<Slider>("Bar").value(); }
};

// Five separate entries take health through 100, 50, 30, 0 and 0: the first hit costs nothing and
// logs no complaint, and the fourth empties the bar and fails the level. The fifth checks that a
// failed level still vibrates and shows its panel again without another complaint.
TEST_F(Sensor, TrafficHitsCostHealthAndTheFourthFailsTheLevel) {
    loadSensor();
    EXPECT_EQ(health(), 100);
    struct Hit {
        float health;
        int complaints;  // "waht the hell " lines so far
        bool fails;
    } hits[] = {{100, 0, false}, {50, 1, false}, {30, 2, false}, {0, 3, true}, {0, 3, true}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("hit " + std::to_string(i + 1));
        at("Failed").setShown(false);
        enter("Traffic");
        EXPECT_EQ(health(), hits[i].health);
        EXPECT_EQ(Device::of(*e).vibrations(), i + 1);
        EXPECT_EQ(static_cast<int>(e->log().count("waht the hell ")), hits[i].complaints);
        EXPECT_TRUE(shown("Hit"));
        EXPECT_EQ(e->gameSpeed(), hits[i].fails ? 0.1 : 1);
        frames(framesFor(1));
        // After a failing hit the game runs at a tenth, so this second holds only 0.1 s of game
        // time; the hiding is checked only where the speed stays 1.
        if (!hits[i].fails) { EXPECT_FALSE(shown("Hit")) << "shown for 1 s"; }
        frames(framesFor(2));
        EXPECT_EQ(shown("Failed"), hits[i].fails);
        leave("Traffic");
    }
    EXPECT_EQ(e->masterVolume(), 0);
}

// Two entries with a move inside the zone between them give two vibrations and health 50, the
// value after a second hit. Counting the move as well would give three and 30.
TEST_F(Sensor, ATrafficCarThatStaysInContactCountsOnce) {
    loadSensor();
    enter("Traffic");
    enter("Traffic", {0.5, 1, 0});  // still inside
    frames(framesFor(3));
    leave("Traffic");
    enter("Traffic");
    EXPECT_EQ(Device::of(*e).vibrations(), 2);
    EXPECT_EQ(health(), 50);
}

TEST_F(Sensor, APedestrianFailsTheLevelAtAnyHealthAndAgainAfterATrafficFailure) {
    loadSensor();
    enter("Man");
    EXPECT_TRUE(shown("Killed"));
    EXPECT_EQ(e->gameSpeed(), 0.1);
    EXPECT_EQ(e->masterVolume(), 0);
    EXPECT_EQ(health(), 100) << "a pedestrian costs no health";
    EXPECT_EQ(Device::of(*e).vibrations(), 0);
    frames(framesFor(1.5));
    EXPECT_TRUE(shown("Failed"));

    leave("Man");
    for (int i = 0; i < 4; ++i) {
        enter("Traffic");
        leave("Traffic");
    }
    EXPECT_EQ(health(), 0);
    // Lets the panel from the fourth traffic hit appear before both panels are hidden. Otherwise
    // that late panel could satisfy the checks below without the pedestrian doing anything.
    frames(framesFor(1.5));
    at("Failed").setShown(false);
    at("Killed").setShown(false);
    enter("Man");
    frames(framesFor(1.5));
    EXPECT_TRUE(shown("Killed"));
    EXPECT_TRUE(shown("Failed"));
}

// The count of hits cannot come from the bar, since there is none here. The exact error list also
// shows that the empty field is reported once, not on each of the four hits.
TEST_F(Sensor, WithoutAHealthBarTheFourthHitStillFails) {
    load({zone("Sensor", {0, 1, 0}, {{"type", "End1"}, {"EndPenal", "Failed"}, {"drive", "Hit"}}, {4, 2, 4}),
          plain("Failed", false), plain("Hit", false), mover("Traffic", "TrafficCar", {100, 1, 0})});
    for (int i = 0; i < 4; ++i) {
        enter("Traffic");
        leave("Traffic");
    }
    frames(framesFor(1.5));
    EXPECT_TRUE(shown("Failed"));
    EXPECT_EQ(errors(), std::vector<std::string>{"End1 on 'Sensor': 'Health' is empty"});
}

// ---- traffic zones ----

class Traffic : public Hazards {
protected:
    // A traffic car on a straight road with two turning wheels, a stop zone around the road, the horn.
    void loadRoad(json script, bool horn = true, bool wheels = true) {
        json road = plain("Road", true, json::array(), {object("W0", {0, 0, 0}), object("W1", {0, 0, 1000})});
        json w = {{"type", "AutoRotator"}, {"axis", vec({1, 0, 0})}, {"speed", 360}};
        json car = withChildren(object("Car", {0, 0, 0}, {{{"type", "PathFollower"}, {"path", "Road"}, {"speed", 5}}},
                                       json::array(), "TrafficCar"),
                                {object("FL", {-1, 0.3, 1}, {w}), object("FR", {1, 0.3, 1}, {w})});
        // Refers to the object named Car, which carries the tag TrafficCar. The mover named Other
        // is the one tagged Car, there to show that this tag does not stop traffic.
        script["car"] = "Car";
        if (wheels && script["type"] == "avoidtrafic") script["_tires"] = {"Car/FL", "Car/FR"};
        std::vector<json> objects = {road, car, zone("Zone", {0, 1, 20}, script, {10, 2, 10}),
                                     mover("Truck", "Player", {100, 1, 0}), mover("Other", "Car", {100, 1, 0})};
        // The probe watches the car and keeps its speed and paused state at each call, which lets
        // the tests tell whether the horn came before or after the stop.
        if (horn) objects.push_back(plain("horn", true, {{{"type", "HornProbe"}, {"watch", "Car"}}}));
        load(objects);
        frames(framesFor(1));
    }
    double carZ() { return at("Car").position().z; }
    bool wheelsTurning() { return part<AutoRotator>("Car/FL").enabled() && part<AutoRotator>("Car/FR").enabled(); }
    // How far the traffic car moves in `seconds`.
    double moved(double seconds) {
        double z = carZ();
        frames(framesFor(seconds));
        return carZ() - z;
    }
};

// The stop sets the follower's speed to 0, so the car's own 5 is gone, and leaving sets a fixed 8:
// one second then covers 8 units instead of 5.
TEST_F(Traffic, AvoidTrafficStopsTheCarAndItsWheelsThenHonksAndRestartsAt8) {
    loadRoad({{"type", "avoidtrafic"}});
    enter("Other", {0, 1, 20});
    EXPECT_NEAR(moved(1), 5, 1e-6) << "only the truck stops traffic";
    enter("Truck", {0, 1, 20});
    EXPECT_EQ(part<PathFollower>("Car").speed, 0);
    EXPECT_FALSE(wheelsTurning());
    EXPECT_FALSE(part<avoidtrafic>("Zone").walk);
    ASSERT_EQ(hornCalls(), 1);
    EXPECT_EQ(part<HornProbe>("horn").calls[0].speed, 0) << "the horn comes after the stop";
    EXPECT_EQ(part<avoidtrafic>("Zone").horn.get(), &at("horn"));
    EXPECT_NEAR(moved(2), 0, 1e-9);
    leave("Truck");
    EXPECT_EQ(part<PathFollower>("Car").speed, 8);
    EXPECT_TRUE(wheelsTurning());
    EXPECT_TRUE(part<avoidtrafic>("Zone").walk);
    EXPECT_NEAR(moved(1), 8, 1e-6);
    EXPECT_EQ(hornCalls(), 1) << "no horn on leaving";
}

// Here the follower is paused instead of having its speed set to 0, and the car goes on at its own
// 5 after the truck leaves.
TEST_F(Traffic, TraficHonksBeforePausingAndResumesAtTheCarsOwnSpeed) {
    loadRoad({{"type", "trafic"}});
    EXPECT_TRUE(part<trafic>("Zone").walk);
    enter("Truck", {0, 1, 20});
    ASSERT_EQ(hornCalls(), 1);
    EXPECT_FALSE(part<HornProbe>("horn").calls[0].paused) << "the horn comes before the stop";
    EXPECT_TRUE(part<PathFollower>("Car").paused());
    EXPECT_FALSE(part<trafic>("Zone").walk);
    EXPECT_NEAR(moved(2), 0, 1e-9);
    EXPECT_TRUE(wheelsTurning()) << "trafic leaves the wheels alone";
    leave("Truck");
    EXPECT_FALSE(part<PathFollower>("Car").paused());
    EXPECT_TRUE(part<trafic>("Zone").walk);
    EXPECT_NEAR(moved(1), 5, 1e-6);
}

// Missing wheels are accepted silently, while a missing horn logs one error; the car must stop in
// all three cases. hornCalls() is read only when the horn was placed, because it needs that
// object's probe.
TEST_F(Traffic, NoWheelsOrNoHornStillStopsTheCar) {
    struct Case {
        const char* type;
        bool horn, wheels;
        std::vector<std::string> errors;
    } cases[] = {
        {"avoidtrafic", true, false, {}},
        {"avoidtrafic", false, true, {"avoidtrafic on 'Zone': no shown object is named \"horn\": no horn"}},
        {"trafic", false, true, {"trafic on 'Zone': no shown object is named \"horn\": no horn"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.horn ? "" : ", no horn") + (c.wheels ? "" : ", no wheels"));
        fresh();
        loadRoad({{"type", c.type}}, c.horn, c.wheels);
        enter("Truck", {0, 1, 20});
        EXPECT_NEAR(moved(1), 0, 1e-9);
        if (c.horn) { EXPECT_EQ(hornCalls(), 1); }
        EXPECT_EQ(errors(), c.errors);
    }
}

// ---- Gate ----

TEST_F(Hazards, GateOpensForAnythingAndClosesWhenEitherOfTwoLeaves) {
    // Each entry sets IsOpen and each exit clears it, whoever else is inside. B has no tag, which
    // shows that the gate does not filter by tag.
    load({plain("Bar", true, {{{"type", "Animator"}}}), zone("Gate", {0, 1, 0}, {{"type", "Gate"}, {"anm", "Bar"}}),
          mover("A", "TrafficCar", {100, 1, 0}), mover("B", "", {100, 1, 5})});
    auto open = [&] { return part<Animator>("Bar").getBool("IsOpen"); };
    enter("A");
    EXPECT_TRUE(open());
    enter("B", {0, 1, 2});
    EXPECT_TRUE(open());
    leave("A");
    EXPECT_FALSE(open()) << "B is still inside: the gate does not count";
    leave("B");
    enter("B");
    EXPECT_TRUE(open());
}

}  // namespace
}  // namespace qv::test
