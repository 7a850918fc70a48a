// The recorder: a session's inputs written as a play script that replays it frame for frame.
#include "replay/Recorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "core/Engine.h"
#include "core/Settings.h"
#include "device/Device.h"
#include "replay/Actions.h"
#include "saved/SettingKeys.h"

namespace qv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Seconds of a frame's start, to the millisecond as the log writes them.
double frameSeconds(std::uint64_t frame) {
    return std::round(static_cast<double>(frame) * Engine::kFrame * 1000.0) / 1000.0;
}

}  // namespace

bool Recorder::secretSetting(const std::string& key) { return Settings::isSecret(key); }

// The autopilot drives through the vehicle input, which is recorded; switching it on again in a replay would
// drive twice.
bool Recorder::replayed(const InputEvent& input) {
    const auto* set = std::get_if<InputEvent::Set>(&input.what);
    return !set || set->key != settingKeys::autopilot;
}

Recorder::Recorder(const std::string& file, Engine& engine, const Settings& defaults)
    : engine_(engine), file_(file), out_(file, std::ios::trunc) {
    if (!out_) throw std::runtime_error("cannot write the recording " + file);
    json changed = json::object();
    std::vector<std::string> withheld;
    bool autopilot = false;
    const Settings& now = engine.settings();
    for (const auto& key : now.keys()) {
        if (defaults.knows(key) && defaults.get(key) == now.get(key)) continue;
        if (key == settingKeys::autopilot) autopilot = true;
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
    engine.setInputListener([this](std::uint64_t frame, const InputEvent& input) { write(frame, input); });
}

Recorder::~Recorder() {
    engine_.setInputListener({});
    finish();
}

void Recorder::write(std::uint64_t frame, const InputEvent& input) {
    ordered_json line;
    line["at"] = frameSeconds(frame);
    line["frame"] = frame;
    const auto* set = std::get_if<InputEvent::Set>(&input.what);
    const bool secret = set && secretSetting(set->key);
    // The action's own key first, as a person writes a play-script line.
    const ordered_json keys = replay::write(input);
    for (auto& [k, v] : keys.items())
        if (!(secret && k == "value")) line[k] = v;
    if (!input.warning.empty()) out_ << "# warning: " << input.warning << "\n";
    if (secret) out_ << "# " << line.dump() << " (a secret: its value is not recorded)\n";
    else if (!replayed(input)) out_ << "# " << line.dump() << " (not replayed)\n";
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
    if (!out_) engine_.log().error("cannot write the recording " + file_);
}

}  // namespace qv
