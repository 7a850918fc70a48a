#pragma once

namespace qv {

class Engine;

// The game in a window: reads input before each engine frame, draws the scene after it. Headless runs never
// reach this library.
struct WindowOptions {
    int width = 1280, height = 720;
};

// Whether a display can be opened; `why` says what is missing when not.
bool windowAvailable(const char** why);

}  // namespace qv
