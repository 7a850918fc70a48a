// Cost of the prefs store's write-through sets and cached reads, on a real file in the temp folder.
#include "prefs/Prefs.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Times single operations on a Prefs store, with a fresh Store for each benchmark call: a new temp
// folder holding 20 integer keys, filled before timing begins. The set benchmarks change the value
// on every pass, while BM_Open opens a second Prefs on the folder the Store still has open.
struct Store {
    Store() {
        std::string tmpl = (fs::temp_directory_path() / "qv-prefs-bench-XXXXXX").string();
        // mkdtemp writes the unique name over the X's in `tmpl`, so `dir` can be set only
        // afterwards.
        if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
        dir = tmpl;
        prefs = std::make_unique<qv::Prefs>(dir, [](const std::string& line) { throw std::runtime_error(line); });
        for (int i = 0; i < 20; ++i) prefs->setInt("key" + std::to_string(i), i);  // about the game's key count
    }
    ~Store() {
        // Members are destroyed after this body, so without the reset the folder would be deleted
        // under a live store.
        prefs.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::unique_ptr<qv::Prefs> prefs;
};

void BM_SetInt(benchmark::State& state) {
    Store s;
    int v = 0;
    for (auto _ : state) s.prefs->setInt("score", ++v);
}
BENCHMARK(BM_SetInt)->Unit(benchmark::kMicrosecond);

void BM_SetString(benchmark::State& state) {
    Store s;
    std::string value(static_cast<std::size_t>(state.range(0)), 'a');
    int v = 0;
    for (auto _ : state) {
        // Neighbouring values differ in their first letter ('b' at 1, 'z' at 25, 'a' at 26) and
        // keep their length, which must be at least 1.
        value[0] = static_cast<char>('a' + (++v % 26));
        s.prefs->setString("Test1", value);
    }
}
BENCHMARK(BM_SetString)->Arg(16)->Arg(1024)->Unit(benchmark::kMicrosecond);

void BM_GetInt(benchmark::State& state) {
    Store s;
    const std::string key = "key7";
    for (auto _ : state) benchmark::DoNotOptimize(s.prefs->getInt(key));
}
BENCHMARK(BM_GetInt);

void BM_Open(benchmark::State& state) {  // start-up: open, check and load a store of 20 keys
    Store s;
    for (auto _ : state) {
        // `p` ends with each pass, so closing the store is timed too.
        qv::Prefs p(s.dir, {});
        benchmark::DoNotOptimize(p.getInt("key1"));
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
