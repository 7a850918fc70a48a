// The heaviest level (the most traffic and pedestrians) played headless by the autopilot on one core: how many
// times faster than real time the simulation runs, and how the time splits between Bullet's own stepping and
// everything else (the engine's frame, the physics glue, triggers, scripts and the autopilot). Bullet's own time is
// given two ways: its step alone (its profile zones), and as the game's frame-times file counts it (the step, the
// trigger overlap queries and the bounding boxes of what the game moved).
#include <chrono>

#include <LinearMath/btQuickprof.h>
#include <benchmark/benchmark.h>

#include "core/Engine.h"
#include "core/Settings.h"
#include "menus/Main_Menu.h"
#include "physics/Physics.h"
#include "prefs/Prefs.h"
#include "support/TestEngine.h"
#include "ui/Widgets.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

// Bullet's profile zones, timed from the outermost one in: the time Bullet spends stepping the world.
int gDepth = 0;
Clock::time_point gEntered;
double gBulletSeconds = 0;
void enterZone(const char*) {
    if (gDepth++ == 0) gEntered = Clock::now();
}
void leaveZone() {
    if (--gDepth == 0) gBulletSeconds += std::chrono::duration<double>(Clock::now() - gEntered).count();
}

// A run that has picked level `n` in the menu, dismissed its instructions and handed the wheel to the autopilot.
void pickLevel(Engine& e, int n) {
    e.prefs().setInt("Unlock", n - 1);
    e.startRun();
    while (e.activeSceneName() != "Menu") e.frame();
    e.frame();
    dynamic_cast<Main_Menu*>(e.findComponent("Main_Menu"))->Select_Level(n);
    while (e.activeSceneName() != "Game Play") e.frame();
    e.frame();
    e.find("Canvas/Instrction_Penal/Ok")->get<Button>()->click();
    e.settings().set("autopilot", true);
}

void BM_HeaviestLevel(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    btSetCustomEnterProfileZoneFunc(enterZone);
    btSetCustomLeaveProfileZoneFunc(leaveZone);
    double simulated = 0, wall = 0, bullet = 0, bulletAll = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TestEngine t(gameRegistry(), QV_SCENES_DIR);
        Engine& e = *t;
        pickLevel(e, level);
        gBulletSeconds = 0;
        const double allBefore = e.system<PhysicsWorld>().bulletSeconds();
        state.ResumeTiming();
        const auto start = Clock::now();
        const long frames = 150 * 60;  // the first 150 s of the level: every leg but the last metres
        for (long i = 0; i < frames; ++i) e.frame();
        wall += std::chrono::duration<double>(Clock::now() - start).count();
        simulated += frames * Engine::kFrame;
        bullet += gBulletSeconds;
        bulletAll += e.system<PhysicsWorld>().bulletSeconds() - allBefore;
    }
    btSetCustomEnterProfileZoneFunc(nullptr);
    btSetCustomLeaveProfileZoneFunc(nullptr);
    state.counters["x_real_time"] = simulated / wall;
    state.counters["bullet_ms_per_s"] = 1000 * bullet / simulated;
    state.counters["rest_ms_per_s"] = 1000 * (wall - bullet) / simulated;
    state.counters["rest_over_bullet"] = (wall - bullet) / bullet;
    state.counters["bullet_with_queries_ms_per_s"] = 1000 * bulletAll / simulated;
    state.counters["rest_over_bullet_with_queries"] = (wall - bulletAll) / bulletAll;
}
BENCHMARK(BM_HeaviestLevel)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
