// The window as the game executable's front end, with its play-script actions.
#include "WindowFrontEnd.h"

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

void WindowFrontEnd::run(Engine& engine, long frames, bool fast, const std::atomic<bool>& stop) {
    WindowOptions options;
    options.fast = fast;
    window_ = std::make_unique<Window>(engine, options);
    window_->run(frames, stop);
    window_.reset();
}

}  // namespace qv
