// Play scripts: reading and checking the lines, and running each when it is due.
#include "replay/PlayScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/Engine.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "core/Text.h"

namespace qv {

using nlohmann::json;

namespace {

// "call, type, click, ...": the actions a line may have.
std::string actionNames() {
    std::string out;
    for (const replay::Action& a : replay::actions()) out += (out.empty() ? "" : ", ") + std::string(a.name);
    return out;
}

}  // namespace

PlayScript PlayScript::parse(const std::string& text, const Settings& settings, const std::string& name,
                             const WindowActions& window) {
    PlayScript script;
    script.name_ = name;
    script.window_ = window;
    std::stringstream in(text);
    std::string raw;
    int number = 0;
    Settings probe = settings;  // to check "set" lines without touching the real settings
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so the number matches the line in the file.
        ++number;
        auto first = raw.find_first_not_of(" \t\r");
        // '\r' is among the skipped characters so that an empty line of a file with CRLF endings
        // counts as blank.
        if (first == std::string::npos || raw[first] == '#') continue;
        auto err = [&](const std::string& what) {
            return ScriptError(name + ":" + std::to_string(number) + ": " + what);
        };
        if (std::string bad = jsonTextError(raw); !bad.empty())
            throw err(bad.replace(bad.find("line 1, "), 8, ""));  // the line is already named
        json j = json::parse(raw, nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw err("not a JSON object");
        if (!j.contains("at") || !j["at"].is_number() || j["at"].get<double>() < 0)
            throw err("needs \"at\": seconds from the start, 0 or more");
        // A number with a fraction part is refused even when whole, such as 3.0.
        if (j.contains("frame") &&
            (!j["frame"].is_number_unsigned() && !(j["frame"].is_number_integer() && j["frame"].get<long long>() >= 0)))
            throw err("\"frame\" must be a frame number, 0 or more");
        const replay::Action* kind = nullptr;
        int found = 0;
        // All actions are counted instead of stopping at the first, so a line with both "click"
        // and "pause" is refused.
        for (const replay::Action& act : replay::actions())
            if (j.contains(act.name)) {
                kind = &act;
                ++found;
            }
        if (found != 1) throw err("needs exactly one action (" + actionNames() + ")");
        // Exactly one action was found, so kind is not null from here on.
        for (auto& [k, _] : j.items()) {
            bool ok = k == "at" || k == "frame" || k == kind->name;
            for (const char* o : kind->options) ok = ok || k == o;
            if (!ok) throw err("unknown key \"" + clipped(k) + "\" for " + kind->name);
        }
        // Lines are checked in file order, before the sort, so "set" lines build on each other in
        // that order too.
        kind->check({j, probe, window, err});
        Line line{number, j["at"].get<double>(), j, -1, kind};
        if (j.contains("frame")) line.frame = j["frame"].get<long long>();
        script.lines_.push_back(std::move(line));
    }
    // A line with a frame takes its place by that frame's start.
    auto when = [](const Line& l) { return l.frame >= 0 ? static_cast<double>(l.frame) * Engine::kFrame : l.at; };
    // Stable, so lines due at the same moment run in the order they were written.
    std::stable_sort(script.lines_.begin(), script.lines_.end(),
                     [&](const Line& x, const Line& y) { return when(x) < when(y); });
    return script;
}

PlayScript PlayScript::load(const std::string& file, const Settings& settings, const WindowActions& window) {
    std::string text;
    try {
        // A read failure becomes a ScriptError, so callers have one type to catch for a bad
        // script.
        text = readFileLimited(file, kMaxPlayScriptBytes);
    } catch (const FileReadError& e) { throw ScriptError(std::string("play script ") + e.what()); }
    return parse(text, settings, file, window);
}

// Stops at the first line not yet due, which relies on the sort in parse(). next_ moves on before
// the line runs, so a line that throws is not run again.
void PlayScript::runDue(Engine& engine, double realTime) {
    auto due = [&](const Line& l) {
        // The small margin keeps a rounding error in the summed time from delaying a line; frames
        // are compared exactly.
        return l.frame >= 0 ? static_cast<long long>(engine.clock().frameCount()) >= l.frame : l.at <= realTime + 1e-9;
    };
    while (next_ < lines_.size() && due(lines_[next_])) run(engine, lines_[next_++]);
}

void PlayScript::run(Engine& engine, const Line& line) {
    const std::string where = name_ + ":" + std::to_string(line.number) + ": ";
    line.kind->run({line.action, engine, engine.log(), where, window_});
}

}  // namespace qv
