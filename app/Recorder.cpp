/*
 * Writes a session's inputs as play-script lines while the engine runs. The constructor puts out a
 * header of "#" lines with the settings that differ from the defaults, then registers itself as
 * the engine's input listener, and from there each reported action becomes a flushed line. Secret
 * settings lose their value, and what a replay must not repeat is commented out. The destructor
 * uses the engine again, so the engine has to outlive the recorder.
 */
#include "Recorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "core/Engine.h"
#include "core/Settings.h"
#include "device/Device.h"

namespace qv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

const char* const kAutopilot = "autopilot";  // the setting that switches the autopilot on

// Seconds of a frame's start, to the millisecond as the log writes them.
double frameSeconds(std::uint64_t frame) {
    // With frames of 1/60 s, frame 100 starts at 1.66667 s and gives 1.667; the exact frame number
    // stands beside it in the line.
    return std::round(static_cast<double>(frame) * Engine::kFrame * 1000.0) / 1000.0;
}

}  // namespace

bool Recorder::secretSetting(const std::string& key) { return Settings::isSecret(key); }

// The autopilot drives through the vehicle input, which is recorded; switching it on again in a replay would
// drive twice.
bool Recorder::replayed(const json& action) {
    return !action.contains("autopilot") && action.value("set", "") != kAutopilot;
}

Recorder::Recorder(const std::string& file, Engine& engine, const Settings& defaults)
    : engine_(engine), file_(file), out_(file, std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot write the recording " + file);
    json changed = json::object();
    std::vector<std::string> withheld;
    bool autopilot = false;
    const Settings& now = engine.settings();
    for (const auto& key : now.keys()) {
        // A key the defaults don't know counts as changed, and knows() keeps get() from being
        // asked for it.
        if (defaults.knows(key) && defaults.get(key) == now.get(key)) continue;
        if (key == kAutopilot) autopilot = true;
        else if (secretSetting(key)) withheld.push_back(key);
        else changed[key] = now.get(key);
    }
    out_ << "# quorvane " << Device::versionName() << " recording: replay with --headless --fast --script FILE and the "
         << "settings below\n";
    out_ << "# settings: " << changed.dump() << "\n";
    if (!withheld.empty()) {
        out_ << "# settings not recorded (secrets; give them again):";
        for (auto& k : withheld) out_ << " " << k;
        out_ << "\n";
    }
    if (autopilot) out_ << "# autopilot: on from the start (not replayed: what it drove is in the drive lines)\n";
    out_.flush();
    // Registered last, so the header precedes every input. The listener holds `this`: the recorder
    // must stay at its address until the destructor clears it.
    engine.setInputListener([this](std::uint64_t frame, const json& action) { write(frame, action); });
}

Recorder::~Recorder() {
    engine_.setInputListener({});
    finish();
}

void Recorder::write(std::uint64_t frame, const json& action) {
    ordered_json line;
    line["at"] = frameSeconds(frame);
    line["frame"] = frame;
    // is_string() guards the get, which would throw on a "set" of another type.
    bool secret = action.contains("set") && action["set"].is_string() &&
                  secretSetting(action["set"].get<std::string>());
    // The action's own key first, as a person writes a play-script line.
    for (const char* key : {"call", "type", "click", "set", "pause", "drive", "autopilot", "ad", "login"})
        if (action.contains(key)) line[key] = action[key];
    // The contains test keeps the recorder's own "at" and "frame" if the action brings keys of
    // those names.
    for (auto& [k, v] : action.items())
        if (!line.contains(k) && !(secret && k == "value") && k != "warning") line[k] = v;
    if (action.contains("warning")) out_ << "# warning: " << action["warning"].get<std::string>() << "\n";
    if (secret) out_ << "# " << line.dump() << " (a secret: its value is not recorded)\n";
    else if (!replayed(action)) out_ << "# " << line.dump() << " (not replayed)\n";
    else out_ << line.dump() << "\n";
    out_.flush();
}

void Recorder::finish() {
    if (finished_) return;
    finished_ = true;
    std::uint64_t frames = engine_.clock().frameCount();
    ordered_json end;
    end["at"] = frameSeconds(frames);
    end["frame"] = frames;
    out_ << "# run ended: " << end.dump() << " (replay with --run-for the same seconds)\n";
    out_.flush();
    // A stream's error state stays set, so this one test covers every earlier write. It logs,
    // since a throw out of the destructor would end the process.
    if (!out_) engine_.log().error("cannot write the recording " + file_);
}

}  // namespace qv
