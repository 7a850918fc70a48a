// The play-script vocabulary, once: each action's name, how a line of it is checked, run and written from an input.
#pragma once
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/InputEvent.h"

namespace qv {

class Engine;
class Log;
class Settings;

struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the window does for "screenshot", "tap" and "key", handed to the play script by the front end. Without them
// (headless) a script that uses one is refused when it is read.
struct WindowActions {
    std::function<void(const std::string& file)> screenshot;
    std::function<void(double x, double y)> tap;
    std::function<void(const std::string& key, double holdSeconds)> key;  // hold 0: released at once
    std::function<bool(const std::string& key)> knowsKey;
};

namespace replay {

// Checking a line as the script is read.
struct Check {
    const nlohmann::json& line;
    Settings& settings;  // a copy, for "set" lines to be tried on
    const WindowActions& window;
    std::function<ScriptError(const std::string&)> fail;  // the error, naming the script and the line
};

// Running a line when it is due.
struct Run {
    const nlohmann::json& line;
    Engine& engine;
    Log& log;
    const std::string& where;  // "SCRIPT:LINE: ", for error lines
    const WindowActions& window;
};

struct Action {
    const char* name;                  // the line's key that says what it does
    std::vector<const char*> options;  // the other keys it may have (beside "at" and "frame")
    void (*check)(const Check&);       // throws the failure when the line is wrong
    void (*run)(const Run&);
    // The recorded input as this action's keys, the action's own first, when it is of this action's kind.
    bool (*write)(const InputEvent& input, nlohmann::ordered_json& out);
};

// Every action, in the order their names are listed in messages.
const std::vector<Action>& actions();

// The play-script keys a recorded input is written as (for the recorder and tests).
nlohmann::ordered_json write(const InputEvent& input);

}  // namespace replay
}  // namespace qv
