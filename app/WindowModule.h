// The window front end as a module of its own (quorvane-window.so beside the executable): SDL, GL, ImGui and the
// sound libraries are mapped only when a window is asked for, never in a headless run.
#pragma once
#include <string>

#include "Runner.h"

namespace qv {

// What the module hands the executable, by one C entry point looked up by name.
struct WindowModule {
    // Whether a display can be opened; `why` says what is missing when not. SDL's video, once up, stays up for the
    // window that follows.
    bool (*available)(std::string& why);
    // A new window front end, the caller's to delete.
    FrontEnd* (*make)();
};

inline constexpr const char* kWindowModuleFile = "quorvane-window.so";
inline constexpr const char* kWindowModuleEntry = "quorvane_window_module";

// Loads the module once, from the executable's own folder; null, with `why` set, when it cannot be loaded.
const WindowModule* loadWindowModule(std::string& why);

}  // namespace qv

extern "C" const qv::WindowModule* quorvane_window_module();
