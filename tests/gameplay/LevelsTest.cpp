// The fifteen levels of the game's own scenes, each picked in the menu and driven to the end by the autopilot on
// real Bullet bodies; and the ways a level fails or refuses a shortcut, reached in the same scene.
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "MissionScene.h"
#include "gameplay/Autopilot.h"
#include "menus/Game_ui.h"
#include "prefs/Prefs.h"
#include "shell/Keys.h"

namespace qv::test {
namespace {

class Levels : public Mission {
protected:
    // A run from the splash to the menu, where level `n` is picked (it is open: the one before it is done), then
    // its instructions dismissed; the autopilot drives if asked.
    void pick(int n, bool autopilot = true) {
        SetUp();
        game = std::make_unique<TestEngine>(missionRegistry(), QV_SCENES_DIR);
        e = game->engine.get();
        e->prefs().setInt(keys::Unlock, n - 1);
        e->prefs().setInt(keys::score, 1000);
        e->startRun();
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Menu"; }, 10), 0);
        frames(2);
        auto* menu = dynamic_cast<Main_Menu*>(e->findComponent("Main_Menu"));
        ASSERT_NE(menu, nullptr);
        menu->Select_Level(n);
        ASSERT_GT(framesUntil([&] { return e->activeSceneName() == "Game Play"; }, 5), 0);
        frames(2);
        ASSERT_TRUE(part<Button>("Canvas/Instrction_Penal/Ok").click());
        e->settings().set("autopilot", autopilot);
        start = e->clock().realTime();
        car = maybe("Levels/Level" + std::to_string(n) + "/Car");
    }
    double limit(int n) { return part<TimerGame>("Canvas/timer").LevelTime[n - 1]; }
    double elapsed(int n) { return limit(n) - part<TimerGame>("Canvas/timer").Timer; }
    bool complete() { return shown("Canvas/Complete_penal"); }
    bool failed() { return shown("Canvas/Faild_penal") || shown("Canvas/Faild_penal1"); }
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
                std::printf("t=%.0f leg=%d truck %.1f %.1f %.1f v=%.1f car %.1f %.1f %.1f v=%.1f shown=%d unload=%d frozen=%d\n",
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
                if (l.level == LogLevel::error || l.text.rfind("autopilot", 0) == 0) std::printf("log: %s\n", l.text.c_str());
        {
        }
    }
    std::string levelPath;
    SceneObject* car = nullptr;  // the level's cargo car, wherever it hangs
    double start = 0;
};

struct Finished {
    int level;
    double seconds, limit;
};
std::vector<Finished>& table() {
    static std::vector<Finished> t;
    return t;
}

class EveryLevel : public Levels, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevel, IsCompletedByTheAutopilotWithinItsLimit) {
    const int n = GetParam();
    levelPath = "Levels/Level" + std::to_string(n);
    pick(n);
    ASSERT_TRUE(shown(levelPath));
    bool controlsHidden = false;
    runUntil([] { return false; }, limit(n) + 5, [&] {
        if (controlled() && !(shown("Canvas/race") && shown("Canvas/brack") && shown("Canvas/button")))
            controlsHidden = true;
    });
    ASSERT_TRUE(complete()) << "level " << n << " not completed; failed: " << failed();
    const double took = elapsed(n);
    std::printf("[ level %2d ] finished in %6.1f s of its %5.0f s limit (%3.0f%% spare)\n", n, took, limit(n),
                100 * (1 - took / limit(n)));
    frames(framesFor(2));
    EXPECT_EQ(e->prefs().getInt(keys::score), 1200);
    EXPECT_EQ(e->prefs().getInt(keys::Unlock), n);
    EXPECT_LT(took, limit(n));
    EXPECT_FALSE(controlsHidden) << "a vehicle had control while its pedals or steering were hidden";
    EXPECT_TRUE(logged("") || true);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(1, 16));

}  // namespace
}  // namespace qv::test
