// Trigger volumes: exact enter / stay / exit per physics step, on both objects' scripts.
#include <gtest/gtest.h>

#include "PhysicsScene.h"

namespace qv::test {
namespace {

// Each step in [enter, exit) must hold exactly one event, in order: enter, stays, exit.
void expectOneVisit(const TriggerProbe& p, const std::string& other) {
    std::vector<TriggerProbe::Event> ev;
    for (auto& e : p.events)
        if (e.other == other) ev.push_back(e);
    ASSERT_GE(ev.size(), 2u) << "no visit by " << other;
    EXPECT_EQ(ev.front().phase, 0);
    EXPECT_EQ(ev.back().phase, 2);
    for (std::size_t i = 1; i + 1 < ev.size(); ++i) {
        EXPECT_EQ(ev[i].phase, 1) << "event " << i;
        EXPECT_EQ(ev[i].step, ev.front().step + i) << "a stay for every step inside";
    }
    EXPECT_EQ(ev.back().step, ev.front().step + ev.size() - 1);
}

TEST(Trigger, VehicleDrivenThroughGetsOneEnterStaysAndOneExit) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), vehicle("Truck", "truck", {0, 0, 0}, "Player", {probe()}),
              object("Zone", {0, 1, 30}, {box({8, 2, 4}, {}, true), probe()})});
    drive(*e, 1);
    e->runFor(8);
    auto& zone = component<TriggerProbe>(*e, "Zone");
    auto& truck = component<TriggerProbe>(*e, "Truck");
    EXPECT_GT(e->find("Truck")->position().z, 40) << "drove through";
    expectOneVisit(zone, "Truck");
    expectOneVisit(truck, "Zone");
    ASSERT_EQ(zone.events.size(), truck.events.size());
    for (std::size_t i = 0; i < zone.events.size(); ++i) {
        EXPECT_EQ(zone.events[i].phase, truck.events[i].phase);
        EXPECT_EQ(zone.events[i].step, truck.events[i].step);
    }
    // A truck 7.6 m long through 4 m at well under 100 km/h spends more than a handful of steps inside.
    EXPECT_GT(zone.count(1), 10);
}

// A fast body is reported on the very step whose end finds its shape in the zone and on the step it is out again,
// however little of one step's travel it overlaps by.
TEST(Trigger, AFastDynamicBodyEntersAndLeavesOnTheExactStep) {
    struct Case {
        const char* name;
        double speed;  // m/s along z; a step moves it speed / 60
    } cases[] = {{"under a step's travel inside", 40}, {"a few steps inside", 21}, {"barely a step", 71}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine e(physicsRegistry());
        load(*e, {object("Zone", {0, 5, 10}, {box({4, 4, 0.2}, {}, true), probe()}),
                  object("Shot", {0, 5, 0}, {body(1), box({1, 1, 1})})});
        e->system<PhysicsWorld>().setGravity({0, 0, 0});
        e->find("Shot")->get<PhysicsBody>()->setVelocity({0, 0, c.speed});
        std::vector<bool> in;  // by step, from the body's place after it
        std::vector<std::uint64_t> enters, exits;
        for (int f = 0; f < 60 && e->find("Shot")->position().z < 12; ++f) {
            e->frame();
            double gap = std::abs(e->find("Shot")->position().z - 10) - 0.6;  // half the box and half the zone
            ASSERT_GT(std::abs(gap), 1e-3) << "a step ends too near the boundary to tell";
            bool now = gap < 0, before = !in.empty() && in.back();
            std::uint64_t step = e->system<PhysicsWorld>().steps();
            if (now && !before) enters.push_back(step);
            if (!now && before) exits.push_back(step);
            in.push_back(now);
        }
        auto& zone = component<TriggerProbe>(*e, "Zone");
        std::vector<std::uint64_t> heardEnters, heardExits;
        for (auto& ev : zone.events) {
            if (ev.phase == 0) heardEnters.push_back(ev.step);
            if (ev.phase == 2) heardExits.push_back(ev.step);
        }
        ASSERT_EQ(enters.size(), 1u);
        EXPECT_EQ(heardEnters, enters);
        EXPECT_EQ(heardExits, exits);
    }
}

// Who hears about whom, by where the colliders sit.
std::string names(const TriggerProbe& p, int phase) {
    std::string s;
    for (auto& e : p.events)
        if (e.phase == phase) s += (s.empty() ? "" : ",") + e.other;
    return s;
}

json kinematicMover(json comps, json children = json::array()) {
    comps.insert(comps.begin(), body(10, true));
    comps.push_back(probe());
    return object("Mover", {0, 1, -10}, comps, children);
}

TEST(Trigger, CompoundChildrenStaticsAndShapes) {
    struct Case {
        const char* name;
        json zoneShape;
        json mover;
        const char* zoneHears;   // collider objects the trigger reports, in order
        const char* moverHears;  // what the mover's own object hears
        const char* childHears;  // what its children's objects hear, if it has any
    };
    json cube = box({4, 4, 4}, {}, true);
    json ball = {{"type", "CollisionSphere"}, {"radius", 2}, {"trigger", true}};
    json kids = json::array(
        {object("Cab", {0, 0, 1}, {box({1, 1, 1}), probe()}), object("Bed", {0, 0, -1}, {box({1, 1, 1}), probe()})});
    Case cases[] = {
        {"box on the body's object", cube, kinematicMover({box({1, 1, 1})}), "Mover", "Zone", ""},
        {"sphere trigger", ball, kinematicMover({box({1, 1, 1})}), "Mover", "Zone", ""},
        {"two boxes on one object count once", cube, kinematicMover({box({1, 1, 1}), box({1, 1, 1}, {0, 0, 1})}),
         "Mover", "Zone", ""},
        {"colliders on children: each child is an other, the body's object hears once", cube,
         kinematicMover(json::array(), kids), "Cab,Bed", "Zone", "Zone"},
        {"a moving static box (no body) is ignored", cube, object("Mover", {0, 1, -10}, {box({1, 1, 1}), probe()}), "",
         "", ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestEngine e(physicsRegistry());
        load(*e, {ground(), object("Zone", {0, 1, 0}, {c.zoneShape, probe()}), c.mover});
        SceneObject* mover = e->find("Mover");
        for (int f = 0; f < 120; ++f) {  // 20 m at 10 m/s, straight through
            mover->setPosition(mover->position() + Vec3{0, 0, 1.0 / 6.0});
            e->frame();
        }
        auto& zone = component<TriggerProbe>(*e, "Zone");
        EXPECT_EQ(names(zone, 0), c.zoneHears);
        EXPECT_EQ(names(zone, 2), c.zoneHears);
        auto& m = component<TriggerProbe>(*e, "Mover");
        EXPECT_EQ(names(m, 0), c.moverHears);
        EXPECT_EQ(names(m, 2), c.moverHears);
        if (std::string(c.moverHears) == "Zone") expectOneVisit(m, "Zone");
        for (auto* kid : mover->children()) {
            EXPECT_EQ(names(*kid->get<TriggerProbe>(), 0), c.childHears);
            EXPECT_EQ(names(*kid->get<TriggerProbe>(), 2), c.childHears);
        }
    }
}

TEST(Trigger, TriggerOnABodySeesStaticColliders) {
    TestEngine e(physicsRegistry());
    load(*e, {ground(), object("Post", {0, 1, 0}, {box({1, 2, 1}), probe()}),
              object("Sensor", {0, 1, -5}, {body(1, true), box({1, 1, 1}, {}, true), probe()})});
    SceneObject* s = e->find("Sensor");
    for (int f = 0; f < 60; ++f) {
        s->setPosition(s->position() + Vec3{0, 0, 10.0 / 60});
        e->frame();
    }
    auto& sensor = component<TriggerProbe>(*e, "Sensor");
    EXPECT_EQ(names(sensor, 0), "Post") << "the ground touches it too but sits below its box";
    EXPECT_EQ(names(sensor, 2), "Post");
    EXPECT_EQ(names(component<TriggerProbe>(*e, "Post"), 0), "Sensor");
}

TEST(Trigger, OverlapIsOfTheShapesNotTheirBoundingBoxes) {
    TestEngine e(physicsRegistry());
    // A 1 m box whose nearest corner is 2.12 m from the centre of a 2 m sphere: inside its bounding box only.
    load(*e, {object("Zone", {0, 0, 0}, {{{"type", "CollisionSphere"}, {"radius", 2}, {"trigger", true}}, probe()}),
              object("Mover", {2, 2, 0}, {body(1, true), box({1, 1, 1})})});
    e->runFor(0.2);
    auto& zone = component<TriggerProbe>(*e, "Zone");
    EXPECT_TRUE(zone.events.empty());
    e->find("Mover")->setPosition({1.6, 1.6, 0});  // corner 1.56 m away
    e->frame();
    EXPECT_EQ(names(zone, 0), "Mover");
    e->find("Mover")->setPosition({2, 2, 0});
    e->frame();
    EXPECT_EQ(names(zone, 2), "Mover") << "out on the very next step";
}

TEST(Trigger, SameStepExitsComeBeforeEntersAndOthersKeepTheirOrder) {
    TestEngine e(physicsRegistry());
    auto mover = [](const std::string& n, double z) { return object(n, {0, 1, z}, {body(1, true), box({1, 1, 1})}); };
    load(*e, {object("Gate", {0, 1, 0}, {box({2, 2, 2}, {}, true), probe()}), mover("A", 0), mover("B", 10),
              mover("C", 20)});
    e->frame();
    e->find("A")->setPosition({0, 1, 10});
    e->find("B")->setPosition({0, 1, 0});
    e->find("C")->setPosition({0, 1, 0.2});
    e->frame();
    auto& gate = component<TriggerProbe>(*e, "Gate");
    std::vector<std::string> got;
    for (auto& ev : gate.events) got.push_back(std::to_string(ev.phase) + ev.other);
    EXPECT_EQ(got, (std::vector<std::string>{"0A", "2A", "0B", "0C"}));

    // The one occupant replaced by another in one step: an exit and an enter, not a stay.
    e->find("C")->setPosition({0, 1, 20});
    e->frame();
    gate.events.clear();
    e->find("B")->setPosition({0, 1, 30});
    e->find("A")->setPosition({0, 1, 0});
    e->frame();
    got.clear();
    for (auto& ev : gate.events) got.push_back(std::to_string(ev.phase) + ev.other);
    EXPECT_EQ(got, (std::vector<std::string>{"2B", "0A"}));
}

TEST(Trigger, HidingTakesAnObjectOutAndShowingBringsItBack) {
    struct Case {
        const char* hide;       // which object is hidden while the mover sits in the zone
        const char* heardExit;  // whose probe hears the exit
    } cases[] = {{"Mover", "Zone"}, {"Zone", "Mover"}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.hide);
        TestEngine e(physicsRegistry());
        load(*e, {ground(), object("Zone", {0, 1, 0}, {box({4, 4, 4}, {}, true), probe()}),
                  object("Mover", {0, 1, 0}, {body(1, true), box({1, 1, 1}), probe()})});
        e->runFor(0.5);
        auto& zone = component<TriggerProbe>(*e, "Zone");
        auto& mover = component<TriggerProbe>(*e, "Mover");
        SceneObject* hidden = e->find(c.hide);
        hidden->setShown(false);
        e->runFor(0.5);
        auto& heard = std::string(c.heardExit) == "Zone" ? zone : mover;
        auto& other = &heard == &zone ? mover : zone;
        EXPECT_EQ(heard.count(0), 1);
        EXPECT_EQ(heard.count(2), 1) << "the shown side hears it leave";
        EXPECT_EQ(other.count(2), 0) << "the hidden side hears nothing";
        std::size_t before = heard.events.size();
        e->runFor(0.5);
        EXPECT_EQ(heard.events.size(), before) << "nothing while hidden";
        hidden->setShown(true);
        e->runFor(0.1);
        EXPECT_EQ(heard.count(0), 2) << "a new enter once shown again";
        EXPECT_EQ(other.count(0), 2);
    }
}

TEST(Trigger, DisabledColliderOrTriggerComponentTakesNoPart) {
    TestEngine e(physicsRegistry());
    load(*e, {object("Zone", {0, 1, 0}, {box({4, 4, 4}, {}, true), probe()}),
              object("Mover", {0, 1, 0}, {body(1, true), box({1, 1, 1})})});
    e->frame();
    auto& zone = component<TriggerProbe>(*e, "Zone");
    auto* collider = e->find("Mover")->get<CollisionBox>();
    collider->setEnabled(false);
    e->frame();
    EXPECT_EQ(names(zone, 2), "Mover");
    collider->setEnabled(true);
    e->frame();
    e->find("Zone")->get<CollisionBox>()->setEnabled(false);
    e->frame();
    e->frame();
    EXPECT_EQ(names(zone, 0), "Mover,Mover");
    EXPECT_EQ(names(zone, 2), "Mover,Mover");
    EXPECT_TRUE(e->system<PhysicsWorld>().inside(*e->find("Zone")->get<CollisionBox>()).empty());
}

TEST(Trigger, AScriptAddedToAnObjectAlreadyInsideHearsItsStays) {
    TestEngine e(physicsRegistry());
    load(*e, {object("Zone", {0, 1, 0}, {box({4, 4, 4}, {}, true)}),
              object("Mover", {0, 1, 0}, {body(1, true), box({1, 1, 1})})});
    e->runFor(0.5);  // neither side has a script that listens
    auto& zone = e->find("Zone")->add<TriggerProbe>();
    auto& mover = e->find("Mover")->add<TriggerProbe>();
    e->frame();
    EXPECT_EQ(zone.count(1, "Mover"), 1);
    EXPECT_EQ(mover.count(1, "Zone"), 1);
    e->find("Mover")->setPosition({0, 1, 10});
    e->frame();
    EXPECT_EQ(zone.count(2, "Mover"), 1);
    EXPECT_EQ(mover.count(2, "Zone"), 1);
}

// Zones made and destroyed one after another (each new object likely where the last one was in memory): the last one
// still goes where the game moves it.
TEST(Trigger, AZoneMadeAfterOthersWereDestroyedGoesWhereTheGameMovesIt) {
    TestEngine e(physicsRegistry());
    load(*e, {object("Mover", {0, 1, 20}, {body(1, true), box({1, 1, 1})})});
    SceneObject* z = nullptr;
    for (int i = 0; i < 4; ++i) {
        if (z) e->destroy(z);
        z = &e->createObject("Zone");
        z->add<CollisionBox>().trigger = true;
        z->add<TriggerProbe>();
        z->setPosition({0, 1, 0});
        e->runFor(0.1);
    }
    auto& zone = *z->get<TriggerProbe>();
    EXPECT_TRUE(zone.events.empty());
    z->setPosition({0, 1, 20});
    e->frame();
    EXPECT_EQ(names(zone, 0), "Mover");
}

// A script that hides whatever enters it.
// A pair Bullet drops, of a collider destroyed or gone from near the trigger, is no longer tested against it.
TEST(Trigger, APairBulletDropsIsNoLongerTested) {
    TestEngine e(physicsRegistry());
    load(*e, {object("Zone", {0, 1, 0}, {box({4, 4, 4}, {}, true), probe()}),
              object("A", {0, 1, 0}, {body(1, true), box({1, 1, 1})}),
              object("B", {0, 1, 0.5}, {body(1, true), box({1, 1, 1})})});
    e->frame();
    auto& world = e->system<PhysicsWorld>();
    const Collider& zone = *e->find("Zone")->get<CollisionBox>();
    ASSERT_EQ(world.candidatesOf(zone), 2u);
    e->destroy(e->find("A"));
    e->frame();
    EXPECT_EQ(world.candidatesOf(zone), 1u) << "the destroyed one";
    e->find("B")->setPosition({0, 1, 50});
    e->runFor(0.5);
    EXPECT_EQ(world.candidatesOf(zone), 0u) << "the one gone far away";
}

// A zone without a body moves in the world when the game moves it, moves what it hangs under, or hangs it under
// something elsewhere, however long it had stood still before.
TEST(Trigger, AZoneWithoutABodyGoesWhereTheGameMovesIt) {
    for (const std::string moved : {"Zone", "Rig", "new parent"}) {
        SCOPED_TRACE(moved);
        TestEngine e(physicsRegistry());
        load(*e,
             {object("Rig", {0, 1, 0}, json::array(), {object("Zone", {0, 0, 0}, {box({2, 2, 2}, {}, true), probe()})}),
              object("Far", {0, 0, 20}), object("Mover", {0, 1, 20}, {body(1, true), box({1, 1, 1})})});
        e->runFor(0.5);
        SceneObject* z = e->find("Rig/Zone");
        auto& zone = *z->get<TriggerProbe>();
        EXPECT_TRUE(zone.events.empty());
        if (moved == "new parent") z->setParent(e->find("Far"), false);
        else e->find(moved == "Zone" ? "Rig/Zone" : "Rig")->setPosition({0, 1, 20});
        e->frame();
        EXPECT_EQ(names(zone, 0), "Mover");
    }
}

class Hider : public Component {
    QV_COMPONENT(Hider)
public:
    int enters = 0, exits = 0;
    void onTriggerEnter(SceneObject& o) override {
        ++enters;
        o.setShown(false);
    }
    void onTriggerExit(SceneObject&) override { ++exits; }
};

TEST(Trigger, ScriptsMayHideAndDestroyFromCallbacks) {
    Registry reg;
    registerGame(reg);
    reg.component<TriggerProbe>();
    reg.component<Hider>();
    TestEngine e(reg);
    load(*e, {object("Zone", {0, 1, 0}, {box({4, 4, 4}, {}, true), {{"type", "Hider"}}}),
              object("A", {0, 1, 0}, {body(1, true), box({1, 1, 1}), probe()}),
              object("B", {0, 1, 0.5}, {body(1, true), box({1, 1, 1}), probe()})});
    e->frame();
    auto& hider = component<Hider>(*e, "Zone");
    EXPECT_EQ(hider.enters, 2);
    EXPECT_EQ(e->find("A"), nullptr);
    e->frame();
    EXPECT_EQ(hider.exits, 2) << "both were hidden inside it";
    e->destroy(e->find("Zone"));
    e->frame();
    SceneObject* a = nullptr;
    e->forEachObject([&](SceneObject& o) {
        if (o.name() == "A") a = &o;
    });
    ASSERT_NE(a, nullptr);
    a->setShown(true);
    e->runFor(0.2);
    EXPECT_EQ(a->get<TriggerProbe>()->count(2), 0) << "the trigger is gone: no exit without an object to report";
}

}  // namespace
}  // namespace qv::test
