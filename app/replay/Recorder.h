// The recorder: `--record FILE` writes a session's inputs as a play script.
#pragma once
#include <fstream>
#include <string>

#include "core/InputEvent.h"

namespace qv {

class Engine;
class Settings;

// `--record FILE`: writes every input of a session as play-script lines while it runs. Each line carries the exact
// frame it takes effect in ("frame") beside its time ("at", to the millisecond), so replaying the file headless
// with the same settings applies every input in the same frame. The file starts with comments naming the game
// version and the settings that differ from their defaults, and ends with one giving the frame the run ended at.
class Recorder {
public:
    // Opens (truncates) the file and writes its head. Throws std::runtime_error when it cannot be written.
    Recorder(const std::string& file, Engine& engine, const Settings& defaults);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void finish();  // the closing comment: the frame and time the run ended at

    // Settings whose values are not written (keys, passwords): a replay has to be given them again.
    static bool secretSetting(const std::string& key);
    // Actions told to the recorder that a replay must not run again (the autopilot switch: what it drove is
    // recorded as drive lines); they are kept as comments.
    static bool replayed(const InputEvent& input);

private:
    void write(std::uint64_t frame, const InputEvent& input);
    Engine& engine_;
    std::string file_;
    std::ofstream out_;
    bool finished_ = false;
};

}  // namespace qv
