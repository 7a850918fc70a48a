// The window as the game executable's front end, with its play-script actions, and the module's entry point.
#include "WindowFrontEnd.h"

#include "WindowModule.h"

namespace qv {

WindowFrontEnd::WindowFrontEnd() = default;
WindowFrontEnd::~WindowFrontEnd() = default;

WindowActions WindowFrontEnd::scriptActions() {
    return {[this](const std::string& file) {
                if (window_) window_->saveScreenshot(file);
            },
            [this](double x, double y) {
                if (window_) window_->tap(x, y);
            },
            [this](const std::string& key, double hold) {
                if (window_) window_->pressKey(key, hold);
            },
            &Window::knowsKey};
}

void WindowFrontEnd::run(Engine& engine, long frames, bool fast, const std::atomic<bool>& stop,
                         const FrameHooks& hooks) {
    WindowOptions options;
    options.fast = fast;
    options.frame = hooks.frame;
    options.drawn = hooks.drawn;
    window_ = std::make_unique<Window>(engine, options);
    window_->run(frames, stop);
    window_.reset();
}

}  // namespace qv

namespace {

// Once a display is known to be there, what the window takes long over begins while the engine starts.
bool availableAndPrepared(std::string& why) {
    if (!qv::windowAvailable(why)) return false;
    qv::prepareWindow();
    return true;
}

qv::FrontEnd* makeFrontEnd() { return new qv::WindowFrontEnd; }

}  // namespace

extern "C" __attribute__((visibility("default"))) const qv::WindowModule* quorvane_window_module() {
    static const qv::WindowModule module{&availableAndPrepared, &makeFrontEnd};
    return &module;
}
