#include "Runner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "GameRegistry.h"
#include "PlayScript.h"
#include "Recorder.h"
#include "scene/SceneLoader.h"

namespace qv {

namespace {
std::atomic<bool> gStop{false};
void onSignal(int) { gStop = true; }
}  // namespace

std::filesystem::path defaultDataDir() {
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::filesystem::path(x) / "quorvane";
    if (const char* h = std::getenv("HOME"); h && *h) return std::filesystem::path(h) / ".local/share/quorvane";
    return std::filesystem::current_path() / ".quorvane";
}

Settings runSettings(const std::string& settingsFile, const std::vector<std::string>& sets) {
    Settings s = gameRegistry().defaultSettings();
    if (!settingsFile.empty()) s.loadFile(settingsFile);
    for (auto& kv : sets) s.setAssignment(kv);
    return s;
}

EngineConfig runConfig(const RunOptions& o) {
    EngineConfig c;
    c.dataDir = o.dataDir.empty() ? defaultDataDir() : std::filesystem::path(o.dataDir);
    c.scenesDir = o.scenesDir.empty() ? std::filesystem::path(QV_SCENES_DIR) : std::filesystem::path(o.scenesDir);
    c.settings = runSettings(o.settingsFile, o.sets);
    c.logToStderr = !o.quiet;
    c.logFile = o.logFile;
    c.waitForHttp = o.fast;
    return c;
}

int runGame(const RunOptions& o) {
    try {
        EngineConfig config = runConfig(o);
        std::optional<PlayScript> script;
        if (!o.scriptFile.empty()) script = PlayScript::load(o.scriptFile, config.settings);
        Engine engine(gameRegistry(), std::move(config));
        std::optional<Recorder> recorder;  // closed (its last line written) as the run ends, before the engine
        if (!o.recordFile.empty()) recorder.emplace(o.recordFile, engine, gameRegistry().defaultSettings());
        if (script)
            engine.setBeforeFrame([&] { script->runDue(engine, engine.clock().realTime()); });
        engine.startRun();

        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        const long frames = o.runFor < 0 ? -1 : std::lround(o.runFor / Engine::kFrame);
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; (frames < 0 || i < frames) && !gStop; ++i) {
            engine.frame();
            if (!o.fast)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>((i + 1) * Engine::kFrame)));
        }
        engine.log().engine("run ended");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace qv
