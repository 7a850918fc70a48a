#pragma once
#include <SDL.h>

namespace qv {

class Engine;

// Stands in for the UI layer until it lands: takes no events and draws nothing.
class UiLayerStub {
public:
    explicit UiLayerStub(Engine&) {}
    void loadFonts() {}
    bool handleEvent(const SDL_Event&) { return false; }
    void draw(int, int) {}
};

}  // namespace qv
