// The player's inputs as the engine notes them for a recording: one typed event per kind of play-script input.
#pragma once
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

namespace qv {

// Each input enters the engine at one place (a button's click, the vehicle input, the simulated services, the app
// pause, a setting changed from outside, a script's call), which notes it as one of these.
struct InputEvent {
    struct Click {
        std::string path;  // of the button's object
    };
    struct Type {
        std::string target;  // "Object/Path#Type": the input field or text
        std::string text;
    };
    struct Drive {
        double throttle = 0, steer = 0, brake = 0;
    };
    struct Pause {
        bool paused = false;
    };
    struct Set {
        std::string key;
        nlohmann::json value;
    };
    struct Call {
        std::string operation;  // "Class.operation"
        nlohmann::json arg;     // null: none
    };
    struct AdClose {};
    struct Login {
        enum Answer { confirm, cancel, wait, timed } answer = confirm;
    };
    struct Edit {
        nlohmann::json line;  // the editor's action, as its play-script line ("edit" and its keys)
    };
    using What = std::variant<Click, Type, Drive, Pause, Set, Call, AdClose, Login, Edit>;

    What what;
    std::string warning = {};  // said beside it in a recording (a path that leads to another object first)
};

}  // namespace qv
