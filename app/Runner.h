// The game's main loop: run options, settings for a run, and the front-end interface.
#pragma once
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/Engine.h"
#include "replay/Actions.h"

namespace qv {

struct RunOptions {
    bool headless = true;
    double runFor = -1;  // simulated real seconds; negative: until interrupted
    bool fast = false;   // no pacing to the wall clock; every frame waits for in-flight requests
    bool quiet = false;  // no log lines on stderr
    std::string dataDir, settingsFile, logFile, scriptFile, scenesDir;
    std::string recordFile;         // every input of the session written here as a play script
    std::string frameTimesFile;     // one line per frame: number, simulated time, wall time of the frame and its steps
                                    // (in a window also the CPU time of the frame and the wall and CPU time of the
                                    // picture drawn after it)
    std::vector<std::string> sets;  // KEY=VALUE, in order
    int editLevel = 0;              // above 0: the run opens the level editor on this level
};

// $XDG_DATA_HOME/quorvane, else ~/.local/share/quorvane.
std::filesystem::path defaultDataDir();

// Settings for a run: defaults, then the settings file, then each KEY=VALUE. Throws SettingsError.
Settings runSettings(const std::string& settingsFile, const std::vector<std::string>& sets);
EngineConfig runConfig(const RunOptions& options);

// How a front end's frames reach --frame-times: each engine frame is run through `frame`, and `drawn` is told after
// each picture how long drawing it took (wall and CPU seconds).
struct FrameHooks {
    std::function<void()> frame;
    std::function<void(double wallSeconds, double cpuSeconds)> drawn;
};

// What runs the frames instead of the headless loop: the window, in the game executable.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;
    // Runs `frames` engine frames (negative: until stopped or closed).
    virtual void run(Engine& engine, long frames, bool fast, const std::atomic<bool>& stop,
                     const FrameHooks& hooks) = 0;
    // What it does for a play script's window actions (screenshot, tap, key).
    virtual WindowActions scriptActions() = 0;
};

// The game's main loop, headless or through `window`; answers the process exit code. Errors are printed to stderr.
int runGame(const RunOptions& options, FrontEnd* window = nullptr);

}  // namespace qv
