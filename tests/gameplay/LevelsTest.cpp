// The fifteen levels of the game's own scenes, each picked in the menu and driven to the end by the autopilot on
// real Bullet bodies; and the ways a level fails or refuses a shortcut, reached in the same scene.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "MissionScene.h"
#include "gameplay/Autopilot.h"
#include "gameplay/Hazards.h"
#include "menus/Game_ui.h"
#include "menus/HudStatus.h"
#include "menus/Shop.h"
#include "prefs/Prefs.h"
#include "render/GuideTrail.h"
#include "saved/Keys.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv::test {
namespace {

class Levels : public Mission {
protected:
    // A run from the splash to the menu, where level `n` is picked (it is open: the one before it is done), then
    // its instructions dismissed; the autopilot drives if asked.
    // `truck` is the vehicle page's pick (0 the first truck; the shop's two are bought for it).
    void pick(int n, bool autopilotOn = true, int truck = 0) {
        SetUp();
        game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
        e = game->engine.get();
        if (!adsStop) e->settings().set("ads_close_seconds", 0.0);
        e->prefs().setInt(keys::Unlock, n - 1);
        e->prefs().setInt(keys::score, 1000);
        e->startRun();
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Menu"; }, 10), 0);
        frames(2);
        auto* menu = dynamic_cast<Main_Menu*>(e->findComponent("Main_Menu"));
        ASSERT_NE(menu, nullptr);
        if (truck > 0) {  // bought, and picked on the vehicle page
            e->prefs().setInt(truck == 1 ? keys::buyed1 : keys::buyed2, 1);
            TruckPick::picked = truck;
        }
        menu->Select_Level(n);
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Game Play"; }, 5), 0);
        frames(2);
        ASSERT_TRUE(part<Button>("Canvas/Instrction_Penal/Ok").click());
        e->settings().set("autopilot", autopilotOn);
        start = e->clock().realTime();
        car = maybe("Levels/Level" + std::to_string(n) + "/Car");
        panels.clear();
        autopilot = &part<Autopilot>("Autopilot");
    }
    // Plays on until the autopilot is on leg `leg` (0-based) with its vehicle driving.
    void playToLeg(int leg) {
        runUntil([&] { return autopilot->legIndex() >= leg && controlled(); }, 200);
        ASSERT_EQ(autopilot->legIndex(), leg);
    }
    // Hands the truck back to a driver who stands on the brake, and waits for it to stop.
    void stopTheTruck() {
        e->settings().set("autopilot", false);
        drive(*e, 0, 0, 1);
        runUntil([&] { return part<VehicleController>("Truck").speed() < 0.5; }, 10);
    }
    Autopilot* autopilot = nullptr;
    bool adsStop = true;  // a shown interstitial stops the app for its 5 s; else it closes at once
    bool saidFirst(const std::string& start) {
        for (auto& l : e->log().lines())
            if (l.text.rfind(start, 0) == 0) return true;
        return false;
    }
    double limit(int n) { return part<TimerGame>("Canvas/timer").LevelTime[n - 1]; }
    double elapsed(int n) { return limit(n) - part<TimerGame>("Canvas/timer").Timer; }
    bool complete() { return panel("Canvas/Complete_penal")->shown(); }
    bool failed() { return panel("Canvas/Faild_penal")->shown() || panel("Canvas/Faild_penal1")->shown(); }
    SceneObject* panel(const std::string& path) {
        auto& p = panels[path];
        if (!p) p = &at(path);
        return p;
    }
    std::map<std::string, SceneObject*> panels;
    SceneObject* controlled() {
        for (const char* v : {"Truck", "Car"}) {
            SceneObject* o = v == std::string("Truck") ? &at("Truck") : car;
            if (o && o->shownInHierarchy() && o->get<VehicleController>()->enabled() &&
                !o->get<PhysicsBody>()->isKinematic())
                return o;
        }
        return nullptr;
    }
    // Runs until `done`, or the level ends, or `seconds` pass; `each` sees every frame.
    void runUntil(const std::function<bool()>& done, double seconds, const std::function<void()>& each = {}) {
        const bool trace = std::getenv("QV_TRACE_LEVEL") != nullptr;
        for (long i = 0; i < framesFor(seconds); ++i) {
            e->frame();
            if (each) each();
            if (trace && i % 60 == 0) {
                Vec3 t = at("Truck").position();
                SceneObject* c = car;
                Vec3 cp = c ? c->position() : Vec3{};
                SceneObject* u = maybe(levelPath + "/Unload");
                std::printf(
                    "t=%.0f leg=%d truck %.1f %.1f %.1f v=%.1f car %.1f %.1f %.1f v=%.1f shown=%d unload=%d "
                    "frozen=%d\n",
                    e->clock().realTime(), part<Autopilot>("Autopilot").legIndex(), t.x, t.y, t.z,
                    part<VehicleController>("Truck").speed(), cp.x, cp.y, cp.z,
                    c ? c->get<VehicleController>()->speed() : 0.0, c ? int(c->shownInHierarchy()) : -1,
                    u ? int(u->shown()) : -1, int(frozen("Truck")));
                if (SceneObject* h = maybe(levelPath + "/Crossing1/Car"))
                    std::printf("   traffic %.1f %.1f paused=%d\n", h->position().x, h->position().z,
                                int(h->get<PathFollower>()->paused()));
            }
            if (done() || complete() || failed()) break;
        }
        if (trace)
            e->forEachObject([&](SceneObject& o) {
                if (o.compareTag("TrafficCar") || o.compareTag("man"))
                    std::printf("hazard %s at %.1f %.1f %.1f shown=%d\n", o.path().c_str(), o.position().x,
                                o.position().y, o.position().z, int(o.shownInHierarchy()));
            });
        if (trace)
            for (auto& l : e->log().lines())
                if (l.level == LogLevel::error || l.text.rfind("autopilot", 0) == 0)
                    std::printf("log: %s\n", l.text.c_str());
        {}
    }
    // The autopilot holds nothing once it has stopped driving.
    void expectLetGo(const char* when) {
        const DriveInput& in = VehicleInput::of(*e).current();
        EXPECT_TRUE(in.throttle == 0 && in.steer == 0 && in.brake == 0)
            << when << ": throttle " << in.throttle << ", steer " << in.steer << ", brake " << in.brake;
    }
    std::string levelPath;
    SceneObject* car = nullptr;  // the level's cargo car, wherever it hangs
    double start = 0;
};

// Every level with every truck the vehicle page offers.
class EveryLevel : public Levels, public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(EveryLevel, IsCompletedByTheAutopilotWithinItsLimit) {
    const auto [n, truck] = GetParam();
    levelPath = "Levels/Level" + std::to_string(n);
    // Interstitials close at once, so the level-start one does not hold the run for its 5 s.
    adsStop = false;
    pick(n, true, truck);
    static const char* const kPresets[] = {"truck", "hauler", "rig"};
    EXPECT_EQ(part<VehicleController>("Truck").preset, kPresets[truck]);
    for (int b = 0; b < 3; ++b)
        EXPECT_EQ(at(b == 0 ? "Truck/Body" : "Truck/Body" + std::to_string(b + 1)).shown(), b == truck) << b;
    ASSERT_TRUE(shown(levelPath));
    bool controlsHidden = false;
    SceneObject *race = &at("Canvas/race"), *brake = &at("Canvas/brack"), *steer = &at("Canvas/button");
    // What the level's guides and props show when they are reached, each watched for once shown.
    std::map<std::string, SceneObject*> watch;
    auto watchIf = [&](const std::string& piece, const std::string& shows) {
        if (maybe(levelPath + "/" + piece))
            watch[piece] = &at(shows[0] == '/' ? shows.substr(1) : levelPath + "/" + shows);
    };
    watchIf("Hint", "/Canvas/Notices/Go");
    watchIf("Direction", "/Canvas/Notices/Direction");
    watchIf("ArrowSwap", "ArrowSwap/Beyond");
    watchIf("CarCheck", "CarCheck/Marker");
    watchIf("UnloadArrow", "UnloadArrow/Arrow");
    std::map<std::string, bool> seen;
    std::vector<Animator*> gates;
    for (int g = 1; maybe(levelPath + "/Gate" + std::to_string(g)); ++g)
        gates.push_back(&part<Animator>(levelPath + "/Gate" + std::to_string(g) + "/Bar"));
    std::vector<bool> opened(gates.size());
    const bool rings = maybe(levelPath + "/Ring1") != nullptr;
    // The route the truck and the car drive, and how near each traffic car comes to it.
    std::vector<std::vector<Vec3>> route;
    for (const char* leg : {"Leg1", "Leg3", "Leg5"})
        if (SceneObject* l = maybe(levelPath + "/Route/" + leg)) {
            route.emplace_back();
            for (SceneObject* w : l->children()) route.back().push_back(w->position());
        }
    std::map<SceneObject*, double> nearest;
    for (const char* kind : {"/Crossing", "/Traffic"})
        for (int k = 1; SceneObject* t = maybe(levelPath + kind + std::to_string(k) + "/Car"); ++k) nearest[t] = 1e9;
    auto toRoute = [&](const Vec3& q) {
        double best = 1e9;
        for (auto& line : route)
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                const Vec3 d = line[i + 1] - line[i];
                const double t = std::clamp((q - line[i]).dot(d) / std::max(d.dot(d), 1e-9), 0.0, 1.0);
                best = std::min(best, (q - (line[i] + d * t)).length());
            }
        return best;
    };
    // The guide leads to each zone as the mission arms it, from the first frame the player drives.
    const GuideTrail& guide = part<GuideTrail>("Guide");
    EXPECT_EQ(guide.target.get() ? guide.target->path() : "nothing", levelPath + "/Load");
    EXPECT_EQ(guide.from.get(), &at("Truck"));
    std::vector<std::string> guided;
    double highest = 0;
    long frame = 0;
    bool carFollowed = false;  // the chase camera was on the cargo car while the car drove up the ramp
    runUntil([] { return false; }, limit(n) + 5,
             [&] {
                 highest = std::max(highest, at("Truck").position().y);
                 if (const SceneObject* to = guide.target.get(); to && (guided.empty() || guided.back() != to->path()))
                     guided.push_back(to->path());
                 if (autopilot->legIndex() == 1 && controlled() == car && car)
                     carFollowed = carFollowed || part<VehicleCamera>("ChaseCamera").targetVehicle() == car;
                 if (++frame % 15 == 0)
                     for (auto& [t, d] : nearest) d = std::min(d, toRoute(t->position()));
                 if (controlled() &&
                     !(race->shownInHierarchy() && brake->shownInHierarchy() && steer->shownInHierarchy()))
                     controlsHidden = true;
                 for (auto& [piece, o] : watch) seen[piece] = seen[piece] || o->shownInHierarchy();
                 for (std::size_t g = 0; g < gates.size(); ++g) opened[g] = opened[g] || gates[g]->getBool("IsOpen");
             });
    std::vector<std::string> zones{levelPath + "/Load", "Truck/Boards/B" + std::to_string(n), levelPath + "/Unload"};
    if (maybe(levelPath + "/AfterUnload")) zones.push_back(levelPath + "/AfterUnload/Finish");
    EXPECT_EQ(guided, zones) << "the zones the guide led to, in order";
    for (auto& [piece, o] : watch) EXPECT_TRUE(seen[piece]) << piece << " was never reached";
    for (std::size_t g = 0; g < gates.size(); ++g) EXPECT_TRUE(opened[g]) << "Gate" << g + 1 << " never opened";
    if (rings) { EXPECT_EQ(maybe(levelPath + "/Ring1"), nullptr) << "the truck never went through Ring1"; }
    ASSERT_TRUE(complete()) << "level " << n << " not completed; failed: " << failed();
    for (auto& [t, d] : nearest) EXPECT_LT(d, 10) << t->path() << " never came near the route";
    EXPECT_TRUE(carFollowed) << "the camera stayed off the car while it drove up the ramp";
    // The hill's levels take the truck up onto its top, 7 m above the town.
    if (n == 9 || n == 10 || n == 13 || n == 15) { EXPECT_GT(highest, 6.5) << "the truck never climbed the hill"; }
    const double took = elapsed(n);
    std::printf("[ level %2d, truck %d ] finished in %6.1f s of its %5.0f s limit (%3.0f%% spare)\n", n, truck + 1,
                took, limit(n), 100 * (1 - took / limit(n)));
    // 2 s of the app running: a level-end interstitial stops it while it shows.
    for (long running = 0; running < framesFor(2); running += e->covered() ? 0 : 1) e->frame();
    expectLetGo("at the level's end");
    EXPECT_EQ(e->prefs().getInt(keys::score), 1200);
    EXPECT_EQ(e->prefs().getInt(keys::Unlock), n);
    EXPECT_LT(took, limit(n));
    EXPECT_FALSE(controlsHidden) << "a vehicle had control while its pedals or steering were hidden";
    EXPECT_TRUE(saidFirst("autopilot: level " + std::to_string(n) + " completed in "));
    // It waits short of a busy crossing's stop zone instead of creeping in and holding the traffic in its own way,
    // so it never has to back out, stall and reset (5 s off the clock, and on level 11 the third star).
    EXPECT_FALSE(saidFirst("autopilot: no progress")) << "the autopilot had to reset the vehicle";
    // Within its par time: three stars, on the panel and saved.
    const int par = 3;
    EXPECT_EQ(e->prefs().getInt(keys::starsOf(n)), par);
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(shown("Canvas/Complete_penal/Stars/Star" + std::to_string(s)), s <= par) << s;
    for (auto& line : errors())  // a script that found a reference of its level empty or wrong says so
        EXPECT_EQ(line.find(" on '"), std::string::npos) << line;

    // Next, back through the entry scene to the menu's level page: the next level is open.
    ASSERT_TRUE(part<Button>("Canvas/Complete_penal/Next").click());
    ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Menu"; }, 10), 0);
    frames(2);
    for (int k = 1; k <= 15; ++k) {
        const std::string tile = "Canvas/level_selection/Levels/Level" + std::to_string(k);
        EXPECT_EQ(shown(tile + "/Lock"), k > n + 1) << k;
        // Only this run's level has earned stars so far.
        for (int s = 1; s <= 3; ++s)
            EXPECT_EQ(shown(tile + "/Stars/Star" + std::to_string(s)), k == n && s <= par) << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Combine(::testing::Range(1, 16), ::testing::Values(0, 1, 2)));

using LevelFailure = Levels;

TEST_F(LevelFailure, APedestrianHitFailsIt) {
    levelPath = "Levels/Level4";
    pick(4);
    playToLeg(2);
    SceneObject& walker = at(levelPath + "/Crosswalk1/Walker");
    walker.get<PathFollower>()->setEnabled(false);
    SceneObject& truck = at("Truck");
    walker.setPosition(truck.toWorld({1.5, 0, 0}));  // at the cab door, inside the sensor
    runUntil([&] { return shown("Canvas/Notices/Killman"); }, 1);
    EXPECT_TRUE(shown("Canvas/Notices/Killman"));
    frames(framesFor(2));
    EXPECT_TRUE(shown("Canvas/Faild_penal"));
    EXPECT_DOUBLE_EQ(e->gameSpeed(), 0.1);
    EXPECT_TRUE(saidFirst("autopilot: level 4 failed ('Faild_penal') after "));
    EXPECT_EQ(e->prefs().getInt(keys::score), 1000);
}

TEST_F(LevelFailure, TheFourthTrafficHitFailsItWithTheHealthBarAt100_50_30_0) {
    levelPath = "Levels/Level3";
    pick(3);
    playToLeg(2);
    stopTheTruck();
    SceneObject& truck = at("Truck");
    SceneObject& traffic = at(levelPath + "/Crossing1/Car");
    traffic.get<PathFollower>()->setEnabled(false);
    auto& health = part<Slider>("Canvas/Health");
    EXPECT_EQ(health.value(), 100);
    std::vector<float> bar;
    for (int hit = 1; hit <= 4; ++hit) {
        // Nose to nose with the truck: inside its sensor, clear of its body.
        traffic.setRotation(truck.rotation());
        traffic.setPosition(truck.toWorld({0, 0, 6.2}));
        frames(3);
        bar.push_back(health.value());
        EXPECT_EQ(failed(), false) << "hit " << hit;
        traffic.setPosition(truck.toWorld({0, 0, 40}));
        frames(3);
    }
    EXPECT_EQ(bar, (std::vector<float>{100, 50, 30, 0}));
    runUntil([] { return false; }, 2);
    EXPECT_TRUE(shown("Canvas/Faild_penal"));
    EXPECT_DOUBLE_EQ(e->gameSpeed(), 0.1);
}

// Traffic level with the truck, or behind it, is not in its way: the truck drives off beside a car standing there.
TEST_F(LevelFailure, TrafficBesideTheTruckDoesNotHoldItBack) {
    levelPath = "Levels/Level3";
    pick(3);
    playToLeg(0);
    SceneObject& truck = at("Truck");
    SceneObject& traffic = at(levelPath + "/Crossing1/Car");
    traffic.get<PathFollower>()->setEnabled(false);
    traffic.setRotation(truck.rotation());
    traffic.setPosition(truck.toWorld({4.2, 0, 0}));
    const Vec3 from = truck.position();
    runUntil([] { return false; }, 3);
    EXPECT_GT((truck.position() - from).length(), 3);
    EXPECT_EQ(part<Slider>("Canvas/Health").value(), 100) << "no hit";
}

TEST_F(LevelFailure, RunningOutOfTimeFailsIt) {
    levelPath = "Levels/Level1";
    pick(1);
    frames(1);  // the countdown starts
    part<TimerGame>("Canvas/timer").Timer = 5;
    runUntil([&] { return false; }, 12);  // the level-start interstitial stops the countdown for its 5 s
    EXPECT_TRUE(shown("Canvas/Faild_penal1"));
    EXPECT_FALSE(complete());
    EXPECT_TRUE(saidFirst("autopilot: level 1 failed ('Faild_penal1') after "));
    EXPECT_EQ(e->prefs().getInt(keys::score), 1000);
}

TEST_F(LevelFailure, ATrafficCarStopsWhileTheTruckIsInItsStopZoneAndDrivesOnAfter) {
    levelPath = "Levels/Level2";
    pick(2);
    SceneObject& traffic = at(levelPath + "/Crossing1/Car");
    auto& mover = *traffic.get<PathFollower>();
    auto& zone = *at(levelPath + "/Crossing1/Stop").get<CollisionBox>();
    auto& world = e->system<PhysicsWorld>();
    SceneObject* truck = &at("Truck");
    bool entered = false, movedInside = false, movedAfter = false, left = false;
    Vec3 last = traffic.position();
    runUntil([&] { return left && movedAfter; }, 200,
             [&] {
                 auto in = world.inside(zone);
                 const bool inside = std::find(in.begin(), in.end(), truck) != in.end();
                 const bool moved = (traffic.position() - last).length() > 1e-6;
                 last = traffic.position();
                 if (inside && entered && moved) movedInside = true;
                 if (inside) entered = true;
                 if (!inside && entered) {
                     left = true;
                     if (moved) movedAfter = true;
                 }
             });
    EXPECT_TRUE(entered);
    EXPECT_FALSE(movedInside);
    EXPECT_TRUE(movedAfter);
    EXPECT_EQ(mover.speed, 8);
}

// In every level the finish is out of reach until the car is unloaded: hidden at the start and still hidden once
// the car has taken over at the loading bay, and driving onto it then ends nothing.
TEST_F(LevelFailure, TheChainCannotBeSkipped) {
    for (int n = 1; n <= 15; ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        levelPath = "Levels/Level" + std::to_string(n);
        pick(n);
        std::vector<SceneObject*> finishes;
        e->forEachObject([&](SceneObject& o) {
            if (o.get<End>() && o.path().rfind(levelPath + "/", 0) == 0) finishes.push_back(&o);
        });
        ASSERT_FALSE(finishes.empty());
        for (SceneObject* f : finishes) EXPECT_FALSE(f->shownInHierarchy()) << f->path() << " at the start";
        playToLeg(1);  // the car has just taken over at the loading bay
        e->settings().set("autopilot", false);
        frames(1);
        expectLetGo("switched off");
        for (SceneObject* f : finishes) EXPECT_FALSE(f->shownInHierarchy()) << f->path() << " on leg 1";
        SceneObject* driven = controlled();
        ASSERT_NE(driven, nullptr);
        driven->setPosition(finishes[0]->position());
        runUntil([] { return false; }, 3);
        EXPECT_FALSE(complete());
        EXPECT_EQ(e->prefs().getInt(keys::score), 1000);
        EXPECT_EQ(e->prefs().getInt(keys::Unlock), n - 1);
        EXPECT_DOUBLE_EQ(e->gameSpeed(), 1);
    }
}

using Stars = Levels;

// A finish within the par time earns three stars, within the looser time two, later one; the saved rating is the
// best of all runs, the panel shows this one's.
TEST_F(Stars, AFinishEarnsStarsByItsTimeAndTheBestIsKept) {
    levelPath = "Levels/Level2";
    pick(2, false);
    frames(1);
    auto& rating = part<StarRating>("Canvas/Complete_penal/Stars");
    auto& timer = part<TimerGame>("Canvas/timer");
    const double three = rating.threeStars[1], two = rating.twoStars[1];
    ASSERT_LT(three, two);
    ASSERT_LT(two, limit(2));
    struct Case {
        double taken;
        int earned, kept;
    };
    for (Case c :
         {Case{two + 1, 1, 1}, Case{three + 1, 2, 2}, Case{two + 5, 1, 2}, Case{three - 1, 3, 3}, Case{two, 2, 3}}) {
        SCOPED_TRACE(c.taken);
        timer.Timer = static_cast<float>(limit(2) - c.taken);
        EXPECT_EQ(rating.award(), c.earned);
        EXPECT_EQ(e->prefs().getInt(keys::starsOf(2)), c.kept);
        for (int s = 1; s <= 3; ++s)
            EXPECT_EQ(shown("Canvas/Complete_penal/Stars/Star" + std::to_string(s)), s <= c.earned);
    }
    EXPECT_EQ(e->prefs().getInt(keys::starsOf(1)), 0) << "another level's rating";
}

using Obstacles = Levels;

// Whatever moves along a path waits behind the truck parked across its way: no hit is counted, the truck is not
// shoved, and the mover goes on once the truck has gone.
TEST_F(Obstacles, MoversWaitForTheParkedTruckAndNoHitIsCounted) {
    struct Case {
        int level;
        const char* mover;
        double ahead;  // metres from the mover to the truck's centre when it is parked
        bool across;   // the truck stands across the mover's way (a pedestrian meets its side)
    };
    for (Case c : {Case{3, "Crossing1/Car", 12, false}, Case{6, "Traffic1/Car", 12, false},
                   Case{4, "Crosswalk1/Walker", 3.2, true}}) {
        SCOPED_TRACE(c.mover);
        levelPath = "Levels/Level" + std::to_string(c.level);
        pick(c.level, false);
        SceneObject& mover = at(levelPath + "/" + c.mover);
        SceneObject& truck = at("Truck");
        auto& path = *mover.get<PathFollower>();
        // On a long stretch of its path, the truck put down ahead of it.
        auto roomAhead = [&] {
            return (path.path->children()[path.nextWaypoint()]->position() - mover.position()).length();
        };
        runUntil([&] { return roomAhead() > c.ahead + 8; }, 60);
        ASSERT_GT(roomAhead(), c.ahead + 8);
        Quat facing = mover.rotation();
        if (c.across) facing = facing * Quat::axisAngle(Vec3::up(), 90);
        truck.setRotation(facing);
        truck.setPosition(mover.toWorld({0, 0, c.ahead}));
        const Vec3 parkedAt = truck.position();
        auto& health = part<Slider>("Canvas/Health");
        runUntil([] { return false; }, 30, [&] { drive(*e, 0, 0, 1); });
        EXPECT_FALSE(failed());
        EXPECT_EQ(health.value(), 100);
        EXPECT_LT((truck.position() - parkedAt).length(), 0.5) << "the truck was shoved";
        EXPECT_GT((mover.position() - truck.position()).length(), c.across ? 2.0 : 6.0);
        EXPECT_FALSE(path.enabled()) << "it should be waiting";
        truck.setPosition(truck.position() + Vec3(0, 0, 60));  // gone
        const Vec3 waitedAt = mover.position();
        frames(framesFor(2));
        EXPECT_GT((mover.position() - waitedAt).length(), 1) << "it never went on";
    }
}

// A loadcar bay driven into at 61 km/h does nothing until the truck has stopped in it: the truck keeps its controls,
// and the car is not dragged from where it waits; stopped inside, the car takes over where it stands.
TEST_F(Obstacles, AFastEntryIntoALoadcarBayLeavesTheCarWhereItWaits) {
    levelPath = "Levels/Level4";
    pick(4, false);
    SceneObject& bay = at(levelPath + "/Load");
    SceneObject& truck = at("Truck");
    const Vec3 carAt = car->position();
    truck.setRotation(bay.rotation());
    truck.setPosition(bay.toWorld({0, 0.3, -60}));
    frames(1);
    truck.get<PhysicsBody>()->setVelocity(bay.rotation().rotate({0, 0, 17}));
    double dragged = 0;
    runUntil([&] { return bay.rotation().inverse().rotate(truck.position() - bay.position()).z > 30; }, 10,
             [&] {
                 drive(*e, 1);
                 dragged = std::max(dragged, (car->position() - carAt).length());
             });
    EXPECT_GT(bay.rotation().inverse().rotate(truck.position() - bay.position()).z, 30) << "it went through";
    EXPECT_TRUE(driving("Truck"));
    EXPECT_LT(dragged, 0.01) << "the car went with the truck";
    EXPECT_NE(car->parent(), &truck);
    // Back to the bay and stopped in it: the car has control where it waited, and the camera is on it.
    truck.setPosition(bay.toWorld({0, 0.3, 3}));
    truck.get<PhysicsBody>()->setVelocity({0, 0, 0});
    runUntil([&] { return controlled() == car; }, 6, [&] { drive(*e, 0, 0, 1); });
    EXPECT_EQ(controlled(), car);
    const Vec3 moved = car->position() - carAt;
    EXPECT_LT(std::hypot(moved.x, moved.z), 0.3) << "it took over away from where it waited";
    EXPECT_EQ(part<VehicleCamera>("ChaseCamera").targetVehicle(), car);
}

// A truck that comes into a model-car bay from the far side still sends the car to the finish along the bay's own
// drive-off, and a truck driven on afterwards leaves the delivered car behind.
TEST_F(Obstacles, AWrongSideEntryIntoAModelCarBayStillDeliversToTheFinish) {
    levelPath = "Levels/Level5";
    pick(5);
    playToLeg(2);  // loaded, on the way to the unloading bay
    runUntil([&] { return shown(levelPath + "/Unload"); }, 120);
    ASSERT_TRUE(shown(levelPath + "/Unload"));
    e->settings().set("autopilot", false);
    SceneObject& bay = at(levelPath + "/Unload");
    SceneObject& truck = at("Truck");
    truck.setRotation(bay.rotation() * Quat::axisAngle(Vec3::up(), 180));
    truck.setPosition(bay.toWorld({0, 0.3, 14}));
    truck.get<PhysicsBody>()->setVelocity({0, 0, 0});
    frames(2);
    runUntil([&] { return complete(); }, 25,
             [&] {
                 // Back towards the bay until it takes the truck.
                 if (!frozen("Truck")) drive(*e, 0.3);
             });
    EXPECT_TRUE(complete()) << "the model car never reached the finish";
    SceneObject& delivered = at("Delivered");
    EXPECT_NE(delivered.parent(), &truck);
    const Vec3 left = delivered.position();
    truck.setPosition(truck.position() + Vec3(0, 0, 40));
    frames(2);
    EXPECT_LT((delivered.position() - left).length(), 1e-6) << "the delivered car went with the truck";
}

// The bar stops the truck while it is down, and while it is on its way up: the truck must wait for it.
TEST_F(Obstacles, TheGatesBarStopsTheTruckUntilItIsOpen) {
    levelPath = "Levels/Level3";
    pick(3, false);
    SceneObject& gate = at(levelPath + "/Gate1");
    SceneObject& truck = at("Truck");
    gate.get<Gate>()->setEnabled(false);  // it never opens
    // In the right lane 30 m before the bar, at 40 km/h and on full throttle.
    truck.setRotation(gate.rotation());
    truck.setPosition(gate.toWorld({2.5, 0.3, -30}));
    frames(1);
    truck.get<PhysicsBody>()->setVelocity(gate.rotation().rotate({0, 0, 11}));
    auto along = [&] { return gate.rotation().inverse().rotate(truck.position() - gate.position()).z; };
    double furthest = -30;
    runUntil([] { return false; }, 8,
             [&] {
                 drive(*e, 1);
                 furthest = std::max(furthest, along());
             });
    EXPECT_LT(furthest, -3.5) << "the truck's nose went past the closed bar";
    EXPECT_LT(part<VehicleController>("Truck").speed(), 3);
}

// ---- the play flow a player meets, from the splash ----

class PlayFlow : public Levels {
protected:
    // Runs until the app is not covered by an ad, then `seconds` of it running.
    void settle(double seconds) {
        framesUntil([&] { return !e->covered(); }, 20);
        for (long running = 0; running < framesFor(seconds); running += e->covered() ? 0 : 1) e->frame();
    }
    TimerGame& timer() { return part<TimerGame>("Canvas/timer"); }
    bool inControl(const std::string& path) { return inControl(at(path)); }
    bool inControl(SceneObject& v) {
        return v.shownInHierarchy() && v.get<VehicleController>()->enabled() && !v.get<PhysicsBody>()->isKinematic();
    }
    // The car put into the finish, taken out and put in again.
    void carInAndOutOfTheFinish() {
        const Vec3 finish = at(levelPath + "/AfterUnload/Finish").position();
        for (const Vec3& p : {finish + Vec3{0, 0.3, 0}, finish + Vec3{0, 0.3, 30}, finish + Vec3{0, 0.3, 0}}) {
            car->setPosition(p);
            settle(1);
        }
    }
};

// A level is paid once per play, and never once it has failed.
TEST_F(PlayFlow, ALevelPaysOnceAndNotAtAllAfterAFailure) {
    struct Case {
        const char* name;
        bool timeOutFirst;
        int score, unlock;  // afterwards; 1000 and 0 before
    };
    for (const Case& c : {Case{"timed out, then the car into the finish", true, 1000, 0},
                          Case{"finished, backed out and in again", false, 1200, 1}}) {
        SCOPED_TRACE(c.name);
        levelPath = "Levels/Level1";
        pick(1);
        playToLeg(4);  // the car on its way to the finish, which is armed
        if (c.timeOutFirst) {
            timer().Timer = 0.05f;
            runUntil([] { return false; }, 10);
            ASSERT_TRUE(failed());
            EXPECT_FALSE(car->get<VehicleController>()->enabled()) << "no vehicle drives after the failure";
            EXPECT_EQ(timer().TimerText->text, "00:00");
        } else {
            runUntil([] { return false; }, 120);
            ASSERT_TRUE(complete());
        }
        e->settings().set("autopilot", false);
        carInAndOutOfTheFinish();
        settle(3);
        EXPECT_EQ(e->prefs().getInt(keys::score), c.score);
        EXPECT_EQ(e->prefs().getInt(keys::Unlock), c.unlock);
        EXPECT_EQ(complete(), !c.timeOutFirst);
    }
}

TEST_F(PlayFlow, TheLoadedTruckBackingOverItsSpentBayStaysDrivable) {
    levelPath = "Levels/Level4";
    pick(4);
    playToLeg(2);  // the car is on the bed and the truck has control again
    e->settings().set("autopilot", false);
    VehicleInput::of(*e).set({});
    SceneObject& truck = at("Truck");
    const Vec3 bay = at(levelPath + "/Load").position();
    truck.setPosition(bay + truck.forward() * 30);  // driven off the bay...
    settle(1);
    truck.setPosition(bay);  // ...and backed over it again
    long lost = 0;           // frames in which the player had nothing to drive
    for (long i = 0; i < framesFor(4); ++i) {
        e->frame();
        if (!inControl("Truck") && !inControl(*car)) ++lost;
    }
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(inControl("Truck"));
    EXPECT_FALSE(part<Animator>("Truck/Ramp").getBool("IsOpen")) << "the bay did not run its hand-over again";
    EXPECT_FALSE(failed());
}

// The panels' ways on go back through the entry scene, and the menu takes the player on by itself.
TEST_F(PlayFlow, NextAndRestartPlayOnWithoutTheMenu) {
    struct Case {
        const char* name;
        int level;
        bool complete;       // else time out
        const char* button;  // on the panel that shows
        int next;            // the level that loads
    };
    for (const Case& c : {Case{"level 1 complete, Next", 1, true, "Canvas/Complete_penal/Next", 2},
                          Case{"level 2 failed, Restart", 2, false, "Canvas/Faild_penal1/Resart", 2}}) {
        SCOPED_TRACE(c.name);
        levelPath = "Levels/Level" + std::to_string(c.level);
        pick(c.level);
        if (!c.complete) {
            frames(1);
            timer().Timer = 0.05f;
        }
        runUntil([] { return false; }, 200);
        ASSERT_EQ(complete(), c.complete);
        settle(2);
        ASSERT_TRUE(part<Button>(c.button).click());
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Menu"; }, 5), 0);
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Game Play"; }, 5), 0);
        frames(2);
        EXPECT_EQ(Main_Menu::levlnum, c.next);
        const std::string next = "Levels/Level" + std::to_string(c.next);
        EXPECT_TRUE(at(next).shown());
        ASSERT_TRUE(part<Button>("Canvas/Instrction_Penal/Ok").click());
        frames(1);
        EXPECT_NEAR(timer().Timer, timer().LevelTime[c.next - 1], 0.05) << "the countdown starts full";
        EXPECT_TRUE(at(next + "/Load").shownInHierarchy());
        for (auto& comp : at(next + "/Load").components()) EXPECT_TRUE(comp->enabled()) << comp->typeName();
        EXPECT_TRUE(inControl("Truck"));
    }
}

TEST_F(PlayFlow, AWedgedTruckResetComesBackUprightAtItsLastCheckpointAndStillFinishes) {
    levelPath = "Levels/Level1";
    pick(1);
    SceneObject& truck = at("Truck");
    const Vec3 start = truck.position();
    std::vector<Vec3> driven;  // where the truck has been
    runUntil([&] { return (truck.position() - start).length() > 45; }, 60, [&] { driven.push_back(truck.position()); });
    e->settings().set("autopilot", false);
    VehicleInput::of(*e).set({});
    truck.setRotation(Quat::axisAngle(Vec3::forward(), 100) * truck.rotation());  // on its side
    settle(2);
    ASSERT_LT(truck.up().y, 0.5);
    const float before = timer().Timer;
    ASSERT_TRUE(part<Button>("Canvas/PauseButton").click());
    ASSERT_TRUE(part<Button>("Canvas/Pause_penal/ResetVehicle").click());
    EXPECT_FALSE(at("Canvas/Pause_penal").shown());
    EXPECT_NEAR(timer().Timer, before - 5, 0.05);
    EXPECT_TRUE(at("Canvas/Notices/Reset").shown());
    settle(1);
    EXPECT_GT(truck.up().y, 0.99);
    EXPECT_LT(part<VehicleController>("Truck").speed(), 1);
    double nearest = 1e9;
    for (const Vec3& p : driven) nearest = std::min(nearest, (truck.position() - p).length());
    EXPECT_LT(nearest, 1.0) << "back where it drove, a little before the last zone it passed";
    // The last zone it passed is the hint 12 m on: a second of driving before it, past the start.
    const Vec3 hint = at(levelPath + "/Hint").position();
    EXPECT_GT((truck.position() - start).length(), 1);
    EXPECT_LT((truck.position() - hint).length(), (start - hint).length());
    EXPECT_TRUE(inControl("Truck"));
    e->settings().set("autopilot", true);
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(complete());
}

TEST_F(PlayFlow, TheLevelStartInterstitialStopsTheClock) {
    levelPath = "Levels/Level1";
    pick(1, false);
    ASSERT_GT(framesUntil([&] { return e->covered(); }, 10), 0);
    const float during = timer().Timer;
    runUntil([] { return false; }, 4);
    EXPECT_TRUE(e->covered());
    EXPECT_EQ(timer().Timer, during);
    ASSERT_GT(framesUntil([&] { return !e->covered(); }, 5), 0);
    EXPECT_NEAR(timer().Timer, during, 0.02);
}

// The hint tells the player what to do now through level 1's hand-over: the bay while the truck has it, the ramp
// once the car drives (the tracker still on Load), the blue bay once the car is on the bed.
TEST_F(PlayFlow, TheHintFollowsTheHandOverToTheCarAndOntoTheTruck) {
    levelPath = "Levels/Level1";
    pick(1);
    auto& status = part<HudStatus>("Canvas/DriveStatus");
    auto hint = [&] { return part<Text>("Canvas/timer/Steps/Hint").text; };
    struct Stage {
        const char* name;
        std::function<bool()> reached;
        const char* hint;
        int step;
    };
    const Stage stages[] = {
        {"the truck on its way", [] { return true; }, "Drive to the green loading bay", 0},
        {"the bay holds the truck", [&] { return !inControl("Truck") && autopilot->legIndex() == 0; },
         "Drive to the green loading bay", 0},
        {"the car has taken over", [&] { return autopilot->legIndex() == 1 && inControl(*car); },
         "Drive up the ramp onto the truck", 0},
        {"the car on the bed", [&] { return autopilot->legIndex() == 2 && inControl("Truck"); },
         "Take the car to the blue bay", 1},
    };
    for (const Stage& s : stages) {
        SCOPED_TRACE(s.name);
        runUntil(s.reached, 120);
        ASSERT_TRUE(s.reached());
        frames(1);  // the HUD reads the frame's state on the next
        EXPECT_EQ(hint(), s.hint);
        EXPECT_EQ(status.step(), s.step);
        EXPECT_TRUE(status.steps[static_cast<std::size_t>(s.step)]->bold);
    }
}

// Home or Restart pressed while control is being handed over: nothing of it reaches the next scene.
TEST_F(PlayFlow, LeavingDuringAHandOverLeavesNothingRunning) {
    for (const char* button : {"Canvas/Pause_penal/Home", "Canvas/Pause_penal/Resart"}) {
        SCOPED_TRACE(button);
        levelPath = "Levels/Level1";
        pick(1);
        runUntil([&] { return !inControl("Truck") && autopilot->legIndex() == 0; }, 60);  // the bay has the truck
        VehicleInput::of(*e).set({1, 0, 0.5});                                            // a pedal held down
        ASSERT_TRUE(part<Button>("Canvas/PauseButton").click());
        ASSERT_TRUE(part<Button>(button).click());
        e->settings().set("autopilot", false);
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() != "Game Play"; }, 2), 0);
        framesUntil([&] { return e->activeSceneName() == "Game Play"; }, 5);
        frames(framesFor(3));
        EXPECT_EQ(VehicleInput::of(*e).current().throttle, 0);
        EXPECT_EQ(VehicleInput::of(*e).current().steer, 0);
        if (e->activeSceneName() == "Game Play") {
            EXPECT_TRUE(inControl("Truck"));
            EXPECT_FALSE(inControl(at(levelPath + "/Car")));
        }
    }
}

// The shop's first truck: bought once, driven through level 1 by the autopilot.
TEST_F(PlayFlow, TheSecondTruckBoughtIsOwnedAndFinishesLevel1) {
    SetUp();
    game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
    e = game->engine.get();
    e->prefs().setInt(keys::score, 2000);
    e->prefs().setString("Terms", "accepted");
    e->startRun();
    ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Menu"; }, 10), 0);
    frames(framesFor(3.5));  // the loading overlay goes
    auto& buy1 = part<Button>("Canvas/Shop/Buy1");
    ASSERT_TRUE(part<Button>("Canvas/MainPannel/OpenShop").click());
    ASSERT_TRUE(buy1.click());
    frames(1);
    EXPECT_EQ(e->prefs().getInt(keys::score), 0);
    EXPECT_EQ(buy1.label, "Owned");
    EXPECT_FALSE(buy1.click()) << "a bought truck's button takes no press";
    EXPECT_EQ(e->prefs().getInt(keys::score), 0);
    ASSERT_TRUE(part<Button>("Canvas/Shop/Close").click());
    ASSERT_TRUE(part<Button>("Canvas/MainPannel/Play").click());
    frames(1);
    EXPECT_FALSE(part<Button>("Canvas/vechal_selction/Trucks/Truck3").click()) << "not bought";
    EXPECT_EQ(part<Button>("Canvas/vechal_selction/Trucks/Truck3").label, "4000 coins");
    ASSERT_TRUE(part<Button>("Canvas/vechal_selction/Trucks/Truck2").click());
    EXPECT_TRUE(at("ShowTruck/Truck/Body2").shown());
    EXPECT_FALSE(at("ShowTruck/Truck/Body").shown());
    ASSERT_TRUE(part<Button>("Canvas/vechal_selction/Select").click());
    ASSERT_TRUE(part<Button>("Canvas/level_selection/Levels/Level1").click());
    ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Game Play"; }, 5), 0);
    frames(2);
    EXPECT_EQ(part<VehicleController>("Truck").preset, "hauler");
    EXPECT_TRUE(at("Truck/Body2").shown());
    ASSERT_TRUE(part<Button>("Canvas/Instrction_Penal/Ok").click());
    e->settings().set("autopilot", true);
    panels.clear();
    car = maybe("Levels/Level1/Car");
    runUntil([] { return false; }, 200);
    EXPECT_TRUE(complete());
}

TEST_F(PlayFlow, TooFewCoinsForEitherTruckShowLowcoin) {
    struct Case {
        int score;
        const char* button;
    };
    for (const Case& c : {Case{1999, "Canvas/Shop/Buy1"}, Case{3999, "Canvas/Shop/Buy2"}}) {
        SCOPED_TRACE(c.button);
        SetUp();
        game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
        e = game->engine.get();
        e->prefs().setInt(keys::score, c.score);
        e->prefs().setString("Terms", "accepted");
        e->startRun();
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Menu"; }, 10), 0);
        frames(framesFor(3.5));
        ASSERT_TRUE(part<Button>("Canvas/MainPannel/OpenShop").click());
        ASSERT_TRUE(part<Button>(c.button).click());
        EXPECT_TRUE(at("Canvas/Shop/Lowcoin").shown());
        EXPECT_EQ(e->prefs().getInt(keys::score), c.score);
        EXPECT_EQ(e->prefs().getInt(keys::buyed1) + e->prefs().getInt(keys::buyed2), 0);
    }
}

}  // namespace
}  // namespace qv::test
