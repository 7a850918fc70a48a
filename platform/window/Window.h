// The desktop window (SDL2, OpenGL): input before each engine frame, the picture after it.
#pragma once
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace qv {

class Engine;

struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The game in a window: reads input before each engine frame, draws the scene after it. Headless runs never
// reach this library.
struct WindowOptions {
    int width = 1280, height = 720;
    bool fast = false;  // one engine frame per display frame, no pacing to the wall clock
    // For the frame times: runs one engine frame in place of Engine::frame, when set; told the wall and CPU seconds
    // (the whole process's) of drawing each picture, when set.
    std::function<void()> frame;
    std::function<void(double wallSeconds, double cpuSeconds)> drawn;
};

// "WIDTHxHEIGHT" (the `window_size` setting), each side from 64 to 8192 pixels.
inline bool parseWindowSize(const std::string& text, int& width, int& height) {
    char x = 0, rest = 0;
    int w = 0, h = 0;
    if (std::sscanf(text.c_str(), "%5d%c%5d%c", &w, &x, &h, &rest) != 3 || x != 'x') return false;
    if (w < 64 || w > 8192 || h < 64 || h > 8192) return false;
    width = w;
    height = h;
    return true;
}

// Whether a display can be opened; `why` says what is missing when not. SDL quietly falls back to an offscreen
// driver when there is no display, which shows nothing: that counts as no display. When there is one, SDL's video
// is left set up for the window that follows.
bool windowAvailable(std::string& why);

// Begins, on threads of their own, what opening the window takes longest over and needs no engine for: loading the
// GL library (and the driver behind it) and rasterising the UI's fonts. Called once windowAvailable() said yes, so
// that they overlap the engine's start; the window opened next takes them over, waiting for what is not done.
void prepareWindow();

// The pixel of a window `width` x `height` that a point of the 1280x720 reference stands for: the reference
// stretched over the whole window.
struct WindowPixel {
    int x, y;
};
WindowPixel windowPixelOf(double x, double y, int width, int height);

class Window {
public:
    // Opens the window, its GL 3.3 context, the UI and the sound. Throws WindowError.
    Window(Engine& engine, WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Runs engine frames (`frames` of them; negative: until the window is closed or `stop` is set) at 1/60 s of
    // simulated time each, as many as the wall clock calls for, and draws once per display frame.
    void run(long frames, const std::atomic<bool>& stop);

    // Saves the next picture drawn (the window at its size, UI included) as a PNG.
    void saveScreenshot(const std::filesystem::path& file);
    // A mouse press and release at a point of the 1280x720 reference, queued as real input events: the press
    // arrives before the next display frame, the release one display frame later.
    void tap(double x, double y);
    // A key press (by its SDL name) queued as a real input event, released after `holdSeconds` of simulated time,
    // or at the next display frame when 0.
    void pressKey(const std::string& name, double holdSeconds);
    static bool knowsKey(const std::string& name);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
