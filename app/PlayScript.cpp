/*
 * Plays a timed script of JSON lines against the running engine, in place of a player's input.
 * Parsing checks the lines up front and throws a ScriptError naming the script and line, so a
 * malformed script fails before any of it runs. The lines are then sorted by start time, and
 * runDue, called as time passes, carries out those that have come due, with next_ marking how far
 * it has got. Running relies on the earlier checks and logs an error when the game has nothing
 * that matches. Window actions are callbacks shared by all scripts and must be installed before
 * parsing.
 */
#include "PlayScript.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/Engine.h"
#include "core/Files.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Visitor.h"
#include "services/AdMediation.h"
#include "services/SocialLogin.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv {

using nlohmann::json;

// The static is built on first use, so it does not depend on the order in which other statics are
// initialised. Until setWindowActions is called its callbacks are empty, which is how parse knows
// there is no window.
PlayScript::WindowActions& PlayScript::windowActions() {
    static WindowActions w;
    return w;
}

// Replaces the whole set, so a callback left out of the new one is gone even if it was set before.
void PlayScript::setWindowActions(WindowActions actions) { windowActions() = std::move(actions); }

namespace {

// A new action needs its name here, a branch in parse, a branch in run and a place in the error
// text that lists them. Without the entry here, parse refuses the line as having no action.
const char* const kActions[] = {"call",      "type",       "click", "set", "pause", "drive",
                                "autopilot", "screenshot", "tap",   "key", "ad",    "login"};

// Splits at `at` into two parts, neither empty.
bool splitAt(const std::string& s, std::size_t at, std::string& a, std::string& b) {
    // "Car." and ".go" fail as "Car" does, and a and b then keep their old values. "Car.go" gives
    // "Car" and "go".
    if (at == std::string::npos || at == 0 || at + 1 == s.size()) return false;
    a = s.substr(0, at);
    b = s.substr(at + 1);
    return true;
}

// Splits at the first dot, so "A.b.c" gives "A" and "b.c".
bool splitDotted(const std::string& s, std::string& a, std::string& b) { return splitAt(s, s.find('.'), a, b); }

// "Object/Path#Type": a component of an object, as scene files reference one.
bool splitReference(const std::string& s, std::string& path, std::string& type) {
    // Splits at the last '#', so an object's name may contain one: "Menu/Row#2#Text" gives
    // "Menu/Row#2" and "Text".
    return splitAt(s, s.rfind('#'), path, type);
}

}  // namespace

PlayScript PlayScript::parse(const std::string& text, const Settings& settings, const std::string& name) {
    PlayScript script;
    script.name_ = name;
    std::stringstream in(text);
    std::string raw;
    int number = 0;
    Settings probe = settings;  // to check "set" lines without touching the real settings
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so the numbers in messages match the
        // script as an editor shows it.
        ++number;
        // The '\r' makes an empty line of a file with Windows line ends count as blank.
        auto first = raw.find_first_not_of(" \t\r");
        if (first == std::string::npos || raw[first] == '#') continue;
        auto err = [&](const std::string& what) {
            return ScriptError(name + ":" + std::to_string(number) + ": " + what);
        };
        if (std::string bad = jsonTextError(raw); !bad.empty())
            throw err(bad.replace(bad.find("line 1, "), 8, ""));  // the line is already named
        json j = json::parse(raw, nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw err("not a JSON object");
        // "at" is required even on a line with a "frame", although the frame then decides when it
        // runs.
        if (!j.contains("at") || !j["at"].is_number() || j["at"].get<double>() < 0)
            throw err("needs \"at\": seconds from the start, 0 or more");
        // The parser stores 5 as unsigned but anything with a minus sign as signed, so the second
        // test is what lets -0 through. 5.0 is a floating-point number and is refused.
        if (j.contains("frame") &&
            (!j["frame"].is_number_unsigned() && !(j["frame"].is_number_integer() && j["frame"].get<long long>() >= 0)))
            throw err("\"frame\" must be a frame number, 0 or more");
        std::vector<std::string> found;
        // Collects the actions present instead of stopping at the first, so a line with both
        // "call" and "click" is refused rather than half obeyed.
        for (auto* a : kActions)
            if (j.contains(a)) found.emplace_back(a);
        if (found.size() != 1)
            throw err(
                "needs exactly one action (call, type, click, set, pause, drive, autopilot, screenshot, tap, key, ad, "
                "login)");
        const std::string& action = found.front();
        // Refuses keys the action does not use, so a misspelt "agr" is reported instead of the
        // call running without its argument.
        auto allowKeys = [&](std::initializer_list<const char*> keys) {
            for (auto& [k, _] : j.items()) {
                bool ok = k == "at" || k == "frame";
                for (auto* a : keys) ok = ok || k == a;
                if (!ok) throw err("unknown key \"" + clipped(k) + "\" for " + action);
            }
        };
        std::string a, b;
        if (action == "call") {
            allowKeys({"call", "arg"});
            if (!j["call"].is_string() || !splitDotted(j["call"].get<std::string>(), a, b))
                throw err("\"call\" must be \"Class.operation\"");
            // A null "arg" is refused here, which leaves run free to use null for an argument that
            // was not given.
            if (j.contains("arg") && !j["arg"].is_number_integer() && !j["arg"].is_string())
                throw err("\"arg\" must be a whole number or a text");
            if (j.contains("arg") && j["arg"].is_number_integer() && !fitsInt(j["arg"]))
                throw err("\"arg\": number out of range");
        } else if (action == "type") {
            allowKeys({"type", "text"});
            // The '#' form is tried first because an object path may contain a dot:
            // "Menu.v2/Name#Text" would otherwise be split after "Menu". run tries them in the
            // same order.
            if (!j["type"].is_string() || (!splitReference(j["type"].get<std::string>(), a, b) &&
                                           !splitDotted(j["type"].get<std::string>(), a, b)))
                throw err("\"type\" must be \"Class.field\" or \"Object/Path#Type\"");
            if (!j.contains("text") || !j["text"].is_string()) throw err("\"type\" needs a \"text\"");
        } else if (action == "click") {
            allowKeys({"click"});
            if (!j["click"].is_string() || j["click"].get<std::string>().empty())
                throw err("\"click\" must be an object path");
        } else if (action == "set") {
            allowKeys({"set", "value"});
            if (!j["set"].is_string()) throw err("\"set\" must be a setting name");
            if (!j.contains("value")) throw err("\"set\" needs a \"value\"");
            try {
                // The copy's own rules check the name and value, and what they report is thrown
                // again with the script's name and line added.
                probe.set(j["set"].get<std::string>(), j["value"]);
            } catch (const SettingsError& e) { throw err(e.what()); }
        } else if (action == "pause") {
            allowKeys({"pause"});
            if (!j["pause"].is_boolean()) throw err("\"pause\" must be true or false");
        } else if (action == "drive") {
            allowKeys({"drive", "for"});
            const json& d = j["drive"];
            if (!d.is_object()) throw err("\"drive\" must be an object of throttle, steer and brake");
            for (auto& [k, v] : d.items()) {
                // The brake runs from 0 to 1, throttle and steer from -1 to 1. An unknown input
                // gets a lower bound too, but is refused before it is used.
                double lo = k == "brake" ? 0 : -1;
                if (k != "throttle" && k != "steer" && k != "brake")
                    throw err("unknown drive input \"" + clipped(k) + "\"");
                if (!v.is_number() || v.get<double>() < lo || v.get<double>() > 1)
                    throw err("drive input \"" + k + "\" must be a number from " + (lo < 0 ? "-1" : "0") + " to 1");
            }
            if (j.contains("for") && (!j["for"].is_number() || !(j["for"].get<double>() > 0)))
                throw err("\"for\" must be a number of seconds above 0");
        } else if (action == "autopilot") {
            allowKeys({"autopilot"});
            if (!j["autopilot"].is_boolean()) throw err("\"autopilot\" must be true or false");
            // Checked now because run changes this setting without catching a SettingsError.
            if (!probe.knows("autopilot")) throw err("this game has no autopilot");
        } else if (action == "ad") {
            allowKeys({"ad"});
            // Comparing JSON with a text is simply unequal for a number or an object, so no type
            // test is needed first; "login" below does the same.
            if (j["ad"] != "close") throw err("\"ad\" must be \"close\"");
        } else if (action == "login") {
            allowKeys({"login"});
            const json& l = j["login"];
            if (l != "confirm" && l != "cancel" && l != "wait" && l != "timed")
                throw err("\"login\" must be \"confirm\", \"cancel\", \"wait\" or \"timed\"");
        } else if (action == "screenshot") {
            allowKeys({"screenshot"});
            if (!windowActions().screenshot)
                throw err("\"screenshot\" needs the window; it is refused with --headless");
            if (!j["screenshot"].is_string() || j["screenshot"].get<std::string>().empty())
                throw err("\"screenshot\" must be a file name");
        } else if (action == "tap") {
            allowKeys({"tap"});
            if (!windowActions().tap) throw err("\"tap\" needs the window; it is refused with --headless");
            const json& t = j["tap"];
            // The array and size tests come first so that t[0] and t[1] are read only when they
            // exist. The edges count as inside: [1280, 720] is accepted.
            if (!t.is_array() || t.size() != 2 || !t[0].is_number() || !t[1].is_number() || t[0].get<double>() < 0 ||
                t[0].get<double>() > 1280 || t[1].get<double>() < 0 || t[1].get<double>() > 720)
                throw err("\"tap\" must be [X, Y], a point of the 1280x720 reference");
        } else if (action == "key") {
            allowKeys({"key", "for"});
            if (!windowActions().key) throw err("\"key\" needs the window; it is refused with --headless");
            // knowsKey is called without a test of its own, so whoever installs key must install
            // knowsKey with it.
            if (!j["key"].is_string() || !windowActions().knowsKey(j["key"].get<std::string>()))
                throw err("\"key\" must be a key name such as \"Up\", \"Space\" or \"F12\"");
            if (j.contains("for") && (!j["for"].is_number() || !(j["for"].get<double>() > 0)))
                throw err("\"for\" must be a number of seconds above 0");
        }
        // A frame of -1 means none was given; the sorting and runDue both test for 0 or more.
        Line line{number, j["at"].get<double>(), j, -1};
        if (j.contains("frame")) line.frame = j["frame"].get<long long>();
        script.lines_.push_back(std::move(line));
    }
    // A line with a frame takes its place by that frame's start.
    auto when = [](const Line& l) { return l.frame >= 0 ? static_cast<double>(l.frame) * Engine::kFrame : l.at; };
    // The sort must be stable: two lines at 2.0 seconds run in the order they were written, so a
    // "type" can be followed by its "click" at the same time.
    std::stable_sort(script.lines_.begin(), script.lines_.end(),
                     [&](const Line& x, const Line& y) { return when(x) < when(y); });
    return script;
}

// A file that cannot be read or exceeds the size limit also ends as a ScriptError, so callers have
// one kind of failure to catch.
PlayScript PlayScript::load(const std::string& file, const Settings& settings) {
    std::string text;
    try {
        text = readFileLimited(file, kMaxPlayScriptBytes);
    } catch (const FileReadError& e) { throw ScriptError(std::string("play script ") + e.what()); }
    return parse(text, settings, file);
}

// Runs the due lines in sorted order and stops at the first that is not due, so a line behind it
// waits even if its own time has come. next_ moves on before run is entered, so a line that fails
// is not tried again.
void PlayScript::runDue(Engine& engine, double realTime) {
    auto due = [&](const Line& l) {
        // Lines with a frame go by the engine's frame count, the others by realTime. The 1e-9
        // absorbs rounding in summed times: at 0.9999999999 a line set for 1.0 already runs.
        return l.frame >= 0 ? static_cast<long long>(engine.clock().frameCount()) >= l.frame : l.at <= realTime + 1e-9;
    };
    while (next_ < lines_.size() && due(lines_[next_])) run(engine, lines_[next_++]);
}

void PlayScript::run(Engine& engine, const Line& line) {
    const json& j = line.action;
    Log& log = engine.log();
    std::string where = name_ + ":" + std::to_string(line.number) + ": ";
    std::string a, b;
    if (j.contains("call")) {
        // The result is not tested because parse has already refused texts that do not split.
        splitDotted(j["call"].get<std::string>(), a, b);
        Component* c = engine.findComponent(a);
        if (!c) return log.error(where + "no shown " + a);
        ActionArgs act;
        if (!findAction(*c, b, act)) return log.error(where + a + " has no operation " + b);
        json arg = j.value("arg", json());
        // Parse knows only that the argument is a number or a text; whether this operation takes
        // it can be told only now that the component is found.
        if (!argumentFits(act.kind, arg)) return log.error(where + a + "." + b + " does not take that argument");
        log.engine("script: call " + a + "." + b);
        // The call is noted before it is made, so that a record has it ahead of anything the
        // operation causes. "arg" is added only when given, which keeps the note in the form of a
        // script line.
        json note = {{"call", j["call"]}};
        if (!arg.is_null()) note["arg"] = arg;
        engine.noteInput(note);
        engine.guard(c, b.c_str(), [&] { act.invoke(arg); });
    } else if (j.contains("type")) {
        const std::string& what = j["type"].get<std::string>();
        Component* target = nullptr;
        if (splitReference(what, a, b)) {
            SceneObject* o = engine.find(a);
            if (!o) return log.error(where + "no shown object '" + a + "'");
            target = o->component(b);
        } else {
            splitDotted(what, a, b);
            Component* c = engine.findComponent(a);
            if (!c) return log.error(where + "no shown " + a);
            target = componentFieldValue(*c, b);
        }
        if (!typeText(target, j["text"].get<std::string>())) return log.error(where + what + " is not a text field");
        log.engine("script: type " + what);
    } else if (j.contains("click")) {
        std::string path = j["click"].get<std::string>();
        SceneObject* o = engine.find(path);
        // A missing object and an object without a Button end in the same message.
        Button* button = o ? o->get<Button>() : nullptr;
        if (!button) return log.error(where + "no shown button '" + path + "'");
        log.engine("script: click " + path);
        if (pressButton(*button) == PressResult::refused) log.error(where + "button '" + path + "' cannot be pressed");
    } else if (j.contains("set")) {
        try {
            // The setting was accepted by the copy during parsing, but the change can still be
            // refused now, and that must not end the run.
            engine.changeSetting(j["set"].get<std::string>(), j["value"]);
            log.engine("script: set " + j["set"].get<std::string>());
        } catch (const SettingsError& e) { log.error(where + e.what()); }
    } else if (j.contains("pause")) {
        engine.appPause(j["pause"].get<bool>());
    } else if (j.contains("drive")) {
        const json& d = j["drive"];
        // An input left out is 0, not unchanged: {"throttle": 1} also centres the steering and
        // releases the brake, and an empty object lets go of everything.
        DriveInput in;
        in.throttle = d.value("throttle", 0.0);
        in.steer = d.value("steer", 0.0);
        in.brake = d.value("brake", 0.0);
        auto& input = VehicleInput::of(engine);
        if (j.contains("for")) input.hold(in, j["for"].get<double>());
        else input.set(in);
        log.engine("script: drive");
    } else if (j.contains("autopilot")) {
        engine.changeSetting("autopilot", j["autopilot"]);  // recorded as a comment: a replay drives by itself
        log.engine(std::string("script: autopilot ") + (j["autopilot"].get<bool>() ? "on" : "off"));
    } else if (j.contains("ad")) {
        log.engine("script: ad close");
        // The pointer is tested because the engine may have no simulated ad client, and then there
        // is nothing to close either.
        if (auto* ads = engine.findSystem<SimulatedAdClient>(); ads && ads->onScreen() != AdOnScreen::none)
            ads->closeNow();
        else log.error(where + "no ad on screen to close");
    } else if (j.contains("login")) {
        const std::string what = j["login"].get<std::string>();
        log.engine("script: login " + what);
        auto& login = engine.system<SimulatedSocialLogin>();
        // "wait" and "timed" choose how login screens get answered and need none open, so they can
        // come before the login starts. "confirm" and "cancel" answer screens that are already
        // showing.
        if (what == "wait" || what == "timed") login.setPlayerAnswers(what == "wait");
        else if (login.screensShown()) login.answerScreens(what == "confirm");
        else log.error(where + "no login screens to answer");
    } else if (j.contains("screenshot")) {
        // Tested again although parse did so, since setWindowActions may have replaced the
        // callbacks since then; the line then does nothing.
        if (windowActions().screenshot) windowActions().screenshot(j["screenshot"].get<std::string>());
    } else if (j.contains("tap")) {
        log.engine("script: tap " + j["tap"].dump());
        if (windowActions().tap) windowActions().tap(j["tap"][0].get<double>(), j["tap"][1].get<double>());
    } else if (j.contains("key")) {
        log.engine("script: key " + j["key"].get<std::string>());
        // Without "for" the callback gets 0.0, a length parse refuses when written out, so 0 can
        // only mean that none was given.
        if (windowActions().key) windowActions().key(j["key"].get<std::string>(), j.value("for", 0.0));
    }
}

}  // namespace qv
