// One frame of the engine with many objects running every frame and many sequences waiting.
#include <benchmark/benchmark.h>

#include "Platform.h"
#include "core/Engine.h"
#include "core/Registry.h"
#include "support/TestEngine.h"

namespace {

using namespace qv;

// Times Engine::frame() under two loads: Tickers that count frames while long sleeps wait in the
// scheduler, and Wakers whose sequences resume on every frame. Both benchmarks build their own
// registry, engine and objects before the timed loop, so set-up is left out of the result.
class Ticker : public Component {
    QV_COMPONENT(Ticker)
public:
    long ticks = 0;
    void onFrame() override { ++ticks; }
    Sequence Sleep(double s) {
        co_await seconds(s);
        ++ticks;
    }
};

void BM_Frame(benchmark::State& state) {
    Registry reg;
    registerPlatform(reg);
    test::TestEngine t(reg);
    Engine& e = *t;
    const int objects = static_cast<int>(state.range(0));
    const int sequences = static_cast<int>(state.range(1));
    std::vector<Ticker*> tickers;
    for (int i = 0; i < objects; ++i) tickers.push_back(&e.createObject("o" + std::to_string(i)).add<Ticker>());
    // Sequences are dealt out in turn: 1000 over 10000 objects puts one on each of the first 1000.
    // Sleeps of a million seconds and up keep them waiting while the frames are timed.
    for (int i = 0; i < sequences; ++i) tickers[i % objects]->StartSequence(&Ticker::Sleep, 1e6 + i);
    e.frame();  // starts
    for (auto _ : state) e.frame();
    state.counters["objects"] = objects;
    state.counters["waiting"] = static_cast<double>(e.scheduler().pending());
}
BENCHMARK(BM_Frame)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMicrosecond);

class Waker : public Component {
    QV_COMPONENT(Waker)
public:
    Sequence Loop() {
        // It has no end, so one start per object lasts the whole run.
        for (;;) co_await nextFrame();
    }
};

// Sequences that wake every frame: the cost of resuming.
void BM_ResumeEveryFrame(benchmark::State& state) {
    Registry reg;
    registerPlatform(reg);
    test::TestEngine t(reg);
    Engine& e = *t;
    for (int i = 0; i < state.range(0); ++i) e.createObject("w").add<Waker>().StartSequence(&Waker::Loop);
    for (auto _ : state) e.frame();
}
BENCHMARK(BM_ResumeEveryFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
