// The window as the game executable's front end, with its play-script actions.
#pragma once
#include <memory>

#include "Runner.h"
#include "window/Window.h"

namespace qv {

// The window as the game executable's front end; gives play scripts their "screenshot", "tap" and "key".
class WindowFrontEnd : public FrontEnd {
public:
    WindowFrontEnd();
    ~WindowFrontEnd() override;
    void run(Engine& engine, long frames, bool fast, const std::atomic<bool>& stop, const FrameHooks& hooks) override;
    WindowActions scriptActions() override;

private:
    std::unique_ptr<Window> window_;
};

}  // namespace qv
