// Cost of one physics step (one frame at game speed 1) in a busy level: vehicles driving circles through trigger
// zones while kinematic traffic follows looping paths. Headless, one core.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "GameRegistry.h"
#include "core/Engine.h"
#include "core/SceneObject.h"
#include "physics/Physics.h"
#include "scene/SceneManager.h"
#include "vehicles/Vehicles.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

json v3(double x, double y, double z) { return json::array({x, y, z}); }

json box(double sx, double sy, double sz, bool trigger = false, double cy = 0) {
    return {{"type", "CollisionBox"}, {"size", v3(sx, sy, sz)}, {"center", v3(0, cy, 0)}, {"trigger", trigger}};
}

// A level of `vehicles` vehicles on a 5-wide grid, `triggers` zones spread over the area they drive in, and
// `followers` kinematic cars looping around squares beside them.
std::string level(int vehicles, int triggers, int followers) {
    json objects = json::array();
    objects.push_back({{"name", "Ground"}, {"position", v3(0, -0.5, 0)}, {"components", {box(2000, 1, 2000)}}});
    for (int i = 0; i < vehicles; ++i) {
        bool truck = i % 2;
        objects.push_back({{"name", "V" + std::to_string(i)},
                           {"tag", "Player"},
                           {"position", v3((i % 5) * 40.0, 0, (i / 5) * 40.0)},
                           {"components",
                            {{{"type", "PhysicsBody"}, {"mass", truck ? 4000 : 1200}},
                             {{"type", "VehicleController"}, {"preset", truck ? "truck" : "car"}},
                             truck ? box(2.5, 2.4, 7.6, false, 1.8) : box(1.8, 1.1, 4.2, false, 0.9)}}});
    }
    // Spread by a fixed low-discrepancy sequence over 200 m x 160 m around the circles.
    for (int i = 0; i < triggers; ++i) {
        double x = std::fmod(i * 0.6180339887, 1.0) * 200 - 20, z = std::fmod(i * 0.7548776662, 1.0) * 160 - 20;
        objects.push_back(
            {{"name", "T" + std::to_string(i)}, {"position", v3(x, 1, z)}, {"components", {box(4, 2, 4, true)}}});
    }
    for (int i = 0; i < followers; ++i) {
        double x = (i % 10) * 20.0 - 10, z = -60.0 - (i / 10) * 20.0;
        json corners = json::array();
        for (int c = 0; c < 4; ++c)
            corners.push_back({{"name", "C" + std::to_string(c)},
                               {"position", v3(x + (c == 1 || c == 2 ? 12 : 0), 0, z + (c >= 2 ? 12 : 0))}});
        std::string path = "Path" + std::to_string(i);
        objects.push_back({{"name", path}, {"children", corners}});
        objects.push_back({{"name", "F" + std::to_string(i)},
                           {"tag", "TrafficCar"},
                           {"position", v3(x, 0.8, z)},
                           {"components",
                            {{{"type", "PhysicsBody"}, {"mass", 1000}, {"kinematic", true}},
                             box(1.8, 1.4, 4),
                             {{"type", "PathFollower"}, {"path", path}, {"speed", 8}}}}});
    }
    return json{{"objects", objects}}.dump();
}

struct Level {
    Level(int vehicles, int triggers, int followers) {
        std::string tmpl = (fs::temp_directory_path() / "qv-physics-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        qv::EngineConfig c;
        c.dataDir = dir;
        c.settings = qv::gameRegistry().defaultSettings();
        engine = std::make_unique<qv::Engine>(qv::gameRegistry(), std::move(c));
        qv::SceneManager::of(*engine).loadSceneText(level(vehicles, triggers, followers), "bench");
        qv::VehicleInput::of(*engine).set({0.6, 0, 0.35});  // every vehicle drives a circle
        engine->runFor(3);                                  // up to speed, in and out of zones
    }
    // What the level is doing: mean vehicle speed (km/h) and how many (trigger, object) overlaps there are.
    void report(benchmark::State& state) {
        double speed = 0;
        int vehicles = 0;
        std::size_t overlaps = 0;
        auto& world = engine->system<qv::PhysicsWorld>();
        engine->forEachObject([&](qv::SceneObject& o) {
            if (auto* v = o.get<qv::VehicleController>()) {
                speed += v->speed();
                ++vehicles;
            }
            if (auto* c = o.get<qv::CollisionBox>(); c && c->trigger) overlaps += world.inside(*c).size();
        });
        state.counters["kmh"] = vehicles ? speed / vehicles : 0;
        state.counters["overlaps"] = static_cast<double>(overlaps);
    }
    ~Level() {
        engine.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<qv::Engine> engine;
};

void BM_BusyLevelStep(benchmark::State& state) {
    Level l(20, 200, 50);
    for (auto _ : state) l.engine->frame();
    l.report(state);
}
BENCHMARK(BM_BusyLevelStep)->Unit(benchmark::kMicrosecond);

void BM_StepByTriggerCount(benchmark::State& state) {
    const int triggers = static_cast<int>(state.range(0));
    Level l(20, triggers, 50);
    for (auto _ : state) l.engine->frame();
    state.SetComplexityN(triggers);
    l.report(state);
}
BENCHMARK(BM_StepByTriggerCount)
    ->Arg(50)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
