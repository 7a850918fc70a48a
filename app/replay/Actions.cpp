// The play-script actions: call, type, click, set, pause, drive, autopilot, screenshot, tap, key, ad, login, edit.
#include "replay/Actions.h"

#include "core/Engine.h"
#include "core/Settings.h"
#include "core/Text.h"
#include "core/Visitor.h"
#include "edit/Editor.h"
#include "saved/SettingKeys.h"
#include "services/AdMediation.h"
#include "services/SocialLogin.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv::replay {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Splits at `at` into two parts, neither empty.
bool splitAt(const std::string& s, std::size_t at, std::string& a, std::string& b) {
    // Without the npos test a text lacking the separator would come out whole in both parts, since
    // npos + 1 wraps to 0. The outputs are written only on success: "Shop." and ".open" return
    // false and leave a and b alone.
    if (at == std::string::npos || at == 0 || at + 1 == s.size()) return false;
    a = s.substr(0, at);
    b = s.substr(at + 1);
    return true;
}

// The first dot splits, so "A.b.c" gives "A" and "b.c".
bool splitDotted(const std::string& s, std::string& a, std::string& b) { return splitAt(s, s.find('.'), a, b); }

// "Object/Path#Type": a component of an object, as scene files reference one.
bool splitReference(const std::string& s, std::string& path, std::string& type) {
    // The last '#' splits, so the object path may hold one itself: "Menu/Item#2#Text" gives
    // "Menu/Item#2" and "Text".
    return splitAt(s, s.rfind('#'), path, type);
}

// The input of one kind, when `input` is of it.
template <class Kind>
const Kind* as(const InputEvent& input) {
    // Null when the input is of another kind. The pointer goes into `input` itself, so it must not
    // outlive it.
    return std::get_if<Kind>(&input.what);
}

// For actions that have no written form of their own. An autopilot switch arrives as a Set input,
// and writeSet claims it.
bool noWrite(const InputEvent&, ordered_json&) { return false; }

// These words must stay the ones checkLogin accepts, or a written line could not be read back.
const char* loginName(InputEvent::Login::Answer a) {
    switch (a) {
        case InputEvent::Login::confirm: return "confirm";
        case InputEvent::Login::cancel: return "cancel";
        case InputEvent::Login::wait: return "wait";
        case InputEvent::Login::timed: return "timed";
    }
    return "confirm";
}

// "for" is optional, so its absence passes and each action gives it a meaning: runDrive then sets
// the input with no end, runKey passes a hold of 0.
void checkSeconds(const Check& c) {
    const json& j = c.line;
    if (j.contains("for") && (!j["for"].is_number() || !(j["for"].get<double>() > 0)))
        throw c.fail("\"for\" must be a number of seconds above 0");
}

// ---- call ----

void checkCall(const Check& c) {
    // The line is const, and the const operator[] of the JSON library needs the key to exist.
    // PlayScript::parse picks the action by its key, so "call" is there; optional keys are tested
    // with contains() first.
    const json& j = c.line;
    std::string a, b;
    // The type is tested before get(), which would throw the JSON library's own exception instead
    // of a ScriptError that names the line.
    if (!j["call"].is_string() || !splitDotted(j["call"].get<std::string>(), a, b))
        throw c.fail("\"call\" must be \"Class.operation\"");
    if (j.contains("arg") && !j["arg"].is_number_integer() && !j["arg"].is_string())
        throw c.fail("\"arg\" must be a whole number or a text");
    if (j.contains("arg") && j["arg"].is_number_integer() && !fitsInt(j["arg"]))
        throw c.fail("\"arg\": number out of range");
}

// Reading the script proved only the form of the line. Whether the component, the operation and a
// fitting argument exist is known only now, so each failure is logged and the script goes on with
// its next line.
void runCall(const Run& r) {
    const json& j = r.line;
    std::string a, b;
    splitDotted(j["call"].get<std::string>(), a, b);
    Component* c = r.engine.findComponent(a);
    if (!c) return r.log.error(r.where + "no shown " + a);
    ActionArgs act;
    if (!findAction(*c, b, act)) return r.log.error(r.where + a + " has no operation " + b);
    // A missing "arg" becomes a JSON null, so one test covers both "no argument given" and "wrong
    // kind given". writeCall leaves a null out again.
    json arg = j.value("arg", json());
    if (!argumentFits(act.kind, arg)) return r.log.error(r.where + a + "." + b + " does not take that argument");
    r.log.engine("script: call " + a + "." + b);
    // Noted after the tests and before the operation runs: a refused call is not noted, and
    // whatever the operation itself causes to be noted comes after it.
    r.engine.noteInput({InputEvent::Call{j["call"].get<std::string>(), arg}});
    // The lambda refers to act and arg in this frame, so it has to run before guard returns.
    r.engine.guard(c, b.c_str(), [&] { act.invoke(arg); });
}

// Like the other writers it returns false before touching `out`, because write() hands the same
// object from one table row to the next.
bool writeCall(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Call>(input);
    if (!e) return false;
    out["call"] = e->operation;
    if (!e->arg.is_null()) out["arg"] = e->arg;
    return true;
}

// ---- type ----

void checkType(const Check& c) {
    const json& j = c.line;
    std::string a, b;
    // The '#' form is tried first, here and in runType, because an object path may hold dots:
    // "Menu/v1.2#Text" must not be split at its dot.
    if (!j["type"].is_string() ||
        (!splitReference(j["type"].get<std::string>(), a, b) && !splitDotted(j["type"].get<std::string>(), a, b)))
        throw c.fail("\"type\" must be \"Class.field\" or \"Object/Path#Type\"");
    if (!j.contains("text") || !j["text"].is_string()) throw c.fail("\"type\" needs a \"text\"");
}

void runType(const Run& r) {
    const json& j = r.line;
    // get() returns a temporary; binding it to a const reference keeps it alive to the end of the
    // function.
    const std::string& what = j["type"].get<std::string>();
    std::string a, b;
    Component* target = nullptr;
    if (splitReference(what, a, b)) {
        SceneObject* o = r.engine.find(a);
        if (!o) return r.log.error(r.where + "no shown object '" + a + "'");
        target = o->component(b);
    } else {
        splitDotted(what, a, b);
        Component* c = r.engine.findComponent(a);
        if (!c) return r.log.error(r.where + "no shown " + a);
        target = componentFieldValue(*c, b);
    }
    // Both forms meet here, so one message covers every target that typeText does not accept.
    if (!typeText(target, j["text"].get<std::string>())) return r.log.error(r.where + what + " is not a text field");
    r.log.engine("script: type " + what);
}

bool writeType(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Type>(input);
    if (!e) return false;
    out["type"] = e->target;
    out["text"] = e->text;
    return true;
}

// ---- click ----

void checkClick(const Check& c) {
    // Only the form is checked. The button has to be there when the line is due, not when the
    // script is read.
    if (!c.line["click"].is_string() || c.line["click"].get<std::string>().empty())
        throw c.fail("\"click\" must be an object path");
}

void runClick(const Run& r) {
    std::string path = r.line["click"].get<std::string>();
    SceneObject* o = r.engine.find(path);
    // A missing object and an object without a Button both end as null and give the same error.
    Button* button = o ? o->get<Button>() : nullptr;
    if (!button) return r.log.error(r.where + "no shown button '" + path + "'");
    r.log.engine("script: click " + path);
    if (pressButton(*button) == PressResult::refused) r.log.error(r.where + "button '" + path + "' cannot be pressed");
}

bool writeClick(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Click>(input);
    if (!e) return false;
    out["click"] = e->path;
    return true;
}

// ---- set ----

void checkSet(const Check& c) {
    const json& j = c.line;
    if (!j["set"].is_string()) throw c.fail("\"set\" must be a setting name");
    if (!j.contains("value")) throw c.fail("\"set\" needs a \"value\"");
    try {
        // The settings here are the parser's trial copy, so name and value meet the same rules as
        // a real change without changing anything. Each "set" line is tried on top of those above
        // it.
        c.settings.set(j["set"].get<std::string>(), j["value"]);
    } catch (const SettingsError& e) { throw c.fail(e.what()); }
}

void runSet(const Run& r) {
    try {
        // A refusal throws, so the log line below is written only for a change that went through.
        r.engine.changeSetting(r.line["set"].get<std::string>(), r.line["value"]);
        r.log.engine("script: set " + r.line["set"].get<std::string>());
    } catch (const SettingsError& e) { r.log.error(r.where + e.what()); }
}

bool writeSet(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Set>(input);
    if (!e) return false;
    out["set"] = e->key;
    out["value"] = e->value;
    return true;
}

// ---- pause ----

void checkPause(const Check& c) {
    // 1 and "true" are refused too; runPause relies on a real boolean.
    if (!c.line["pause"].is_boolean()) throw c.fail("\"pause\" must be true or false");
}

void runPause(const Run& r) { r.engine.appPause(r.line["pause"].get<bool>()); }

bool writePause(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Pause>(input);
    if (!e) return false;
    out["pause"] = e->paused;
    return true;
}

// ---- drive ----

void checkDrive(const Check& c) {
    const json& d = c.line["drive"];
    if (!d.is_object()) throw c.fail("\"drive\" must be an object of throttle, steer and brake");
    // Only the inputs present are checked, so an empty object passes and means 0 for all three.
    for (auto& [k, v] : d.items()) {
        // The lower bound is 0 for the brake and -1 for the others, both ends included:
        // "steer":-0.5 passes, "brake":-0.5 does not.
        double lo = k == "brake" ? 0 : -1;
        if (k != "throttle" && k != "steer" && k != "brake") throw c.fail("unknown drive input \"" + clipped(k) + "\"");
        if (!v.is_number() || v.get<double>() < lo || v.get<double>() > 1)
            throw c.fail("drive input \"" + k + "\" must be a number from " + (lo < 0 ? "-1" : "0") + " to 1");
    }
    // "for" stands beside "drive" in the line, not inside its object.
    checkSeconds(c);
}

void runDrive(const Run& r) {
    const json& d = r.line["drive"];
    DriveInput in;
    // An input left out is 0, not its former value: {"steer":0.5} after {"throttle":1} lets go of
    // the throttle.
    in.throttle = d.value("throttle", 0.0);
    in.steer = d.value("steer", 0.0);
    in.brake = d.value("brake", 0.0);
    auto& input = VehicleInput::of(r.engine);
    if (r.line.contains("for")) input.hold(in, r.line["for"].get<double>());
    else input.set(in);
    r.log.engine("script: drive");
}

bool writeDrive(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Drive>(input);
    if (!e) return false;
    // All three values are written, zeros too, and no "for", so a replayed line holds until
    // another drive input replaces it. The inner object is a plain json, which sorts its keys:
    // brake, steer, throttle.
    out["drive"] = json{{"throttle", e->throttle}, {"steer", e->steer}, {"brake", e->brake}};
    return true;
}

// ---- autopilot ----

void checkAutopilot(const Check& c) {
    if (!c.line["autopilot"].is_boolean()) throw c.fail("\"autopilot\" must be true or false");
    // A game whose settings lack this key has the script refused at reading, before any of its
    // lines runs.
    if (!c.settings.knows(settingKeys::autopilot)) throw c.fail("this game has no autopilot");
}

void runAutopilot(const Run& r) {
    const bool on = r.line["autopilot"].get<bool>();
    r.engine.changeSetting(settingKeys::autopilot, on);  // recorded as a comment: a replay drives by itself
    r.log.engine(std::string("script: autopilot ") + (on ? "on" : "off"));
}

// ---- the window's ----

void checkScreenshot(const Check& c) {
    // An empty std::function is how a missing window shows itself; it converts to false.
    if (!c.window.screenshot) throw c.fail("\"screenshot\" needs the window; it is refused with --headless");
    if (!c.line["screenshot"].is_string() || c.line["screenshot"].get<std::string>().empty())
        throw c.fail("\"screenshot\" must be a file name");
}

void runScreenshot(const Run& r) {
    // Tested again because calling an empty std::function throws std::bad_function_call.
    if (r.window.screenshot) r.window.screenshot(r.line["screenshot"].get<std::string>());
}

void checkTap(const Check& c) {
    if (!c.window.tap) throw c.fail("\"tap\" needs the window; it is refused with --headless");
    const json& t = c.line["tap"];
    // The array test and the size come first, so t[0] and t[1] exist when they are read. The edges
    // count as inside: [1280, 720] passes, [1281, 0] does not.
    if (!t.is_array() || t.size() != 2 || !t[0].is_number() || !t[1].is_number() || t[0].get<double>() < 0 ||
        t[0].get<double>() > 1280 || t[1].get<double>() < 0 || t[1].get<double>() > 720)
        throw c.fail("\"tap\" must be [X, Y], a point of the 1280x720 reference");
}

void runTap(const Run& r) {
    const json& t = r.line["tap"];
    r.log.engine("script: tap " + t.dump());
    if (r.window.tap) r.window.tap(t[0].get<double>(), t[1].get<double>());
}

void checkKey(const Check& c) {
    // knowsKey is called below with no test of its own, so a front end that supplies `key` must
    // supply it as well.
    if (!c.window.key) throw c.fail("\"key\" needs the window; it is refused with --headless");
    if (!c.line["key"].is_string() || !c.window.knowsKey(c.line["key"].get<std::string>()))
        throw c.fail("\"key\" must be a key name such as \"Up\", \"Space\" or \"F12\"");
    checkSeconds(c);
}

void runKey(const Run& r) {
    r.log.engine("script: key " + r.line["key"].get<std::string>());
    // checkSeconds refuses a written 0, so a hold of 0 here means the line had no "for".
    if (r.window.key) r.window.key(r.line["key"].get<std::string>(), r.line.value("for", 0.0));
}

// ---- the simulated services' screens ----

void checkAd(const Check& c) {
    // A JSON value of another type simply compares unequal to the text, so no type test is needed.
    if (c.line["ad"] != "close") throw c.fail("\"ad\" must be \"close\"");
}

void runAd(const Run& r) {
    r.log.engine("script: ad close");
    // One error covers both having no such system and having one with nothing on screen.
    if (auto* ads = r.engine.findSystem<SimulatedAdClient>(); ads && ads->onScreen() != AdOnScreen::none)
        ads->closeNow();
    else r.log.error(r.where + "no ad on screen to close");
}

bool writeAd(const InputEvent& input, ordered_json& out) {
    if (!as<InputEvent::AdClose>(input)) return false;
    out["ad"] = "close";
    return true;
}

void checkLogin(const Check& c) {
    const json& l = c.line["login"];
    if (l != "confirm" && l != "cancel" && l != "wait" && l != "timed")
        throw c.fail("\"login\" must be \"confirm\", \"cancel\", \"wait\" or \"timed\"");
}

void runLogin(const Run& r) {
    const std::string what = r.line["login"].get<std::string>();
    r.log.engine("script: login " + what);
    auto& login = r.engine.system<SimulatedSocialLogin>();
    // "wait" and "timed" set a mode and need no screen to be open. "confirm" and "cancel" answer
    // screens that are showing now, and without any they are an error.
    if (what == "wait" || what == "timed") login.setPlayerAnswers(what == "wait");
    else if (login.screensShown()) login.answerScreens(what == "confirm");
    else r.log.error(r.where + "no login screens to answer");
}

bool writeLogin(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Login>(input);
    if (!e) return false;
    out["login"] = loginName(e->answer);
    return true;
}

// ---- edit ----

void checkEdit(const Check& c) {
    // checkLine returns the complaint as text, empty for a good line; throwing it through fail
    // adds the script name and line number.
    if (std::string bad = Editor::checkLine(c.line); !bad.empty()) throw c.fail(bad);
}

void runEdit(const Run& r) {
    r.log.engine("script: edit " + r.line["edit"].get<std::string>());
    Editor::of(r.engine).act(r.line, r.where);
}

bool writeEdit(const InputEvent& input, ordered_json& out) {
    const auto* e = as<InputEvent::Edit>(input);
    if (!e) return false;
    out["edit"] = e->line["edit"];
    // "edit" was put in first and is skipped here, so the action's own key leads and the rest
    // follow in their own order.
    for (auto& [k, v] : e->line.items())
        if (k != "edit") out[k] = v;
    return true;
}

}  // namespace

// Built once, at the first call. Script lines keep pointers to these rows, so the table must not
// change afterwards. A new action needs only a row here; parse(), the error texts and write() all
// work from the table.
const std::vector<Action>& actions() {
    static const std::vector<Action> table{
        {"call", {"arg"}, checkCall, runCall, writeCall},
        {"type", {"text"}, checkType, runType, writeType},
        {"click", {}, checkClick, runClick, writeClick},
        {"set", {"value"}, checkSet, runSet, writeSet},
        {"pause", {}, checkPause, runPause, writePause},
        {"drive", {"for"}, checkDrive, runDrive, writeDrive},
        {"autopilot", {}, checkAutopilot, runAutopilot, noWrite},
        {"screenshot", {}, checkScreenshot, runScreenshot, noWrite},
        {"tap", {}, checkTap, runTap, noWrite},
        {"key", {"for"}, checkKey, runKey, noWrite},
        {"ad", {}, checkAd, runAd, writeAd},
        {"login", {}, checkLogin, runLogin, writeLogin},
        {"edit", Editor::lineKeys(), checkEdit, runEdit, writeEdit},
    };
    return table;
}

// The first row that claims the input ends the search. An input that no row claims gives an empty
// object.
ordered_json write(const InputEvent& input) {
    ordered_json out = ordered_json::object();
    for (const Action& a : actions())
        if (a.write(input, out)) break;
    return out;
}

}  // namespace qv::replay
