// The game's main loop: settings for a run, the engine, play script, recorder and frame times.
#include "Runner.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <thread>

#include "EditLevels.h"
#include "GameRegistry.h"
#include "edit/Editor.h"
#include "physics/Physics.h"
#include "prefs/Prefs.h"
#include "replay/PlayScript.h"
#include "replay/Recorder.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"

namespace qv {

namespace {
std::atomic<bool> gStop{false};
void onSignal(int) { gStop = true; }

// Writes one line per frame: its number (from 1), the simulated real seconds at its start, and wall microseconds
// for the whole frame, for its physics steps, and for Bullet's own part of those steps. In a window three more: the
// CPU microseconds of the frame, then the wall and CPU microseconds of drawing the picture that follows it (0.0 and
// 0.0 for a frame caught up with no picture of its own). CPU time is the whole process's, so the drawing threads of
// a software GL count.
class FrameTimes {
public:
    FrameTimes(const std::string& file, bool window) : window_(window) {
        if (file.empty()) return;
        out_ = std::fopen(file.c_str(), "w");
        if (!out_) throw std::runtime_error("cannot write the frame-times file " + file);
        std::setvbuf(out_, nullptr, _IOFBF, 1 << 16);
    }
    ~FrameTimes() {
        if (!out_) return;
        drawn(0, 0);
        std::fclose(out_);
    }
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    void frame(Engine& engine) {
        if (!out_) return engine.frame();
        drawn(0, 0);  // the frame before had no picture of its own
        const double simulated = engine.clock().realTime();
        const double bulletBefore = bullet(engine);
        const double cpuBefore = window_ ? processCpuSeconds() : 0;
        const auto start = std::chrono::steady_clock::now();
        engine.frame();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = window_ ? processCpuSeconds() - cpuBefore : 0;
        std::fprintf(out_, "%llu %.3f %.1f %.1f %.1f", static_cast<unsigned long long>(engine.clock().frameCount()),
                     simulated, wall * 1e6, engine.lastStepsWallSeconds() * 1e6, (bullet(engine) - bulletBefore) * 1e6);
        if (window_) std::fprintf(out_, " %.1f", cpu * 1e6);
        else std::fputc('\n', out_);
        open_ = window_;
    }

    // The picture drawn after the last frame.
    void drawn(double wallSeconds, double cpuSeconds) {
        if (!out_ || !open_) return;
        std::fprintf(out_, " %.1f %.1f\n", wallSeconds * 1e6, cpuSeconds * 1e6);
        open_ = false;
    }

    static double processCpuSeconds() {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }

private:
    static double bullet(Engine& engine) {
        auto* world = engine.findSystem<PhysicsWorld>();
        return world ? world->bulletSeconds() : 0;
    }
    std::FILE* out_ = nullptr;
    bool window_;
    bool open_ = false;  // a window's line waits for its picture's figures
};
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

int runGame(const RunOptions& o, FrontEnd* window) {
    try {
        EngineConfig config = runConfig(o);
        // Refused at once: a whole session in memory would lose everything the player does, without a word.
        if (std::string why = Prefs::unusableFolder(config.dataDir); !why.empty()) throw std::runtime_error(why);
        std::optional<PlayScript> script;
        if (!o.scriptFile.empty())
            script = PlayScript::load(o.scriptFile, config.settings,
                                      window ? window->scriptActions() : WindowActions{});
        Engine engine(gameRegistry(), std::move(config));
        // The town's file is parsed while the splash and menus play, not in the frame that loads the gameplay scene.
        if (auto* scenes = engine.findSystem<SceneManager>()) scenes->readAhead();
        std::optional<Recorder> recorder;  // closed (its last line written) as the run ends, before the engine
        if (!o.recordFile.empty()) recorder.emplace(o.recordFile, engine, gameRegistry().defaultSettings());
        if (script) engine.setBeforeFrame([&] { script->runDue(engine, engine.clock().realTime()); });
        FrameTimes times(o.frameTimesFile, window != nullptr);
        if (o.editLevel > 0) startRunEditing(engine, o.editLevel);
        else engine.startRun();

        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        const long frames = o.runFor < 0 ? -1 : std::lround(o.runFor / Engine::kFrame);
        if (window) {
            FrameHooks hooks;
            if (!o.frameTimesFile.empty()) {
                hooks.frame = [&] { times.frame(engine); };
                hooks.drawn = [&](double wall, double cpu) { times.drawn(wall, cpu); };
            }
            window->run(engine, frames, o.fast, gStop, hooks);
            Editor::of(engine).keepUnsaved();
            engine.log().engine("run ended");
            return 0;
        }
        auto start = std::chrono::steady_clock::now();
        for (long i = 0; (frames < 0 || i < frames) && !gStop; ++i) {
            times.frame(engine);
            if (!o.fast)
                std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                          std::chrono::duration<double>((i + 1) * Engine::kFrame)));
        }
        Editor::of(engine).keepUnsaved();
        engine.log().engine("run ended");
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace qv
