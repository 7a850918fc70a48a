// The gameplay scene's load, parse and build apart: reading and parsing every JSON file it takes in (the scene, the
// town, the fifteen levels and the prefabs they instance), and building its objects and components from the parsed
// scene, with every level or with the one picked (the scene manager keeps the prefab files it parsed, so past the
// first build each prefab's text is read and found unchanged, not parsed again). The whole load frame, as a player
// waits for it, is in bench/levels.sh.
#include <filesystem>
#include <set>
#include <string>

#include <benchmark/benchmark.h>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "menus/Main_Menu.h"
#include "scene/SceneLoader.h"
#include "support/TestEngine.h"

namespace {

using namespace qv;
using json = nlohmann::json;

const std::string kScene = std::string(QV_SCENES_DIR) + "/GamePlay.json";

// The files a scene instances, itself first, each once.
void filesOf(const std::string& file, std::set<std::string>& seen, std::vector<std::string>& out) {
    if (!seen.insert(file).second) return;
    out.push_back(file);
    std::vector<std::string> found;
    auto walk = [&](auto& self, const json& j) -> void {
        if (j.is_object()) {
            if (auto it = j.find("prefab"); it != j.end() && it->is_string())
                found.push_back(std::string(QV_SCENES_DIR) + "/" + it->get<std::string>());
            for (auto& [k, v] : j.items()) self(self, v);
        } else if (j.is_array()) {
            for (auto& v : j) self(self, v);
        }
    };
    walk(walk, readJsonFile(file));
    for (auto& f : found) filesOf(f, seen, out);
}

void BM_ParseGamePlayFiles(benchmark::State& state) {
    std::set<std::string> seen;
    std::vector<std::string> files;
    filesOf(kScene, seen, files);
    std::uintmax_t bytes = 0;
    for (auto& f : files) bytes += std::filesystem::file_size(f);
    for (auto _ : state)
        for (auto& f : files) benchmark::DoNotOptimize(readJsonFile(f));
    state.counters["files"] = static_cast<double>(files.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ParseGamePlayFiles)->Unit(benchmark::kMillisecond);

// Arg: the level picked (0: none, every level built, as tools and tests load it).
void BM_BuildGamePlay(benchmark::State& state) {
    test::TestEngine t(gameRegistry(), QV_SCENES_DIR);
    Main_Menu::levlnum = static_cast<int>(state.range(0));
    const json scene = readJsonFile(kScene);
    std::size_t objects = 0;
    for (auto _ : state) {
        BuiltScene built = buildScene(*t, scene, kScene);
        objects = built.objects.size();
        state.PauseTiming();
        built = {};
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
    Main_Menu::levlnum = 0;
}
BENCHMARK(BM_BuildGamePlay)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
