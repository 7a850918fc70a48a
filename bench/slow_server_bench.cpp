// Frame times of the splash while the version check waits on a reward server that takes 5 s to answer,
// against the same frames with a server that answers at once. The request must cost the frame nothing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "GameRegistry.h"
#include "app/reward_server/RewardServer.h"
#include "core/Engine.h"
#include "net/Http.h"
#include "prefs/Prefs.h"
#include "support/TestEngine.h"

namespace {

using namespace qv;

void BM_SplashFrame(benchmark::State& state) {
    const bool slow = state.range(0) != 0;
    reward::RewardServerConfig cfg;
    if (slow) cfg.failures[reward::kVersionPath] = *reward::Failure::parse("delay:5000");
    reward::RewardServer server(cfg);
    if (!server.start()) {
        state.SkipWithError("server did not start");
        return;
    }
    test::TestEngine t(gameRegistry(), QV_SCENES_DIR,
                       [&](EngineConfig& c) { c.settings.set("RewardApiBase", server.baseUrl()); });
    Engine& e = *t;
    e.prefs().setString("Test1", "u-1001");  // returning path: the splash stays for 16 s
    e.startRun();
    double worst = 0, total = 0;
    long frames = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        e.frame();
        double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, us);
        total += us;
        ++frames;
        // Paced like the game, so the answering server's reply arrives while frames run.
        state.PauseTiming();
        std::this_thread::sleep_until(begin + std::chrono::microseconds(frames * 16667));
        state.ResumeTiming();
    }
    state.counters["worst_us"] = worst;
    state.counters["mean_us"] = frames ? total / frames : 0;
    state.counters["requests_in_flight"] = static_cast<double>(e.http().inFlight());
}
// 240 frames: the first 4 s of the splash, all inside the slow server's 5 s hold.
BENCHMARK(BM_SplashFrame)->Arg(0)->Arg(1)->Iterations(240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
