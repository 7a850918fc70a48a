// The game in a browser page: WebGL 2, the page's input and sound, engine frames on its animation frame.
#pragma once
#include <memory>
#include <string>

namespace qv {

class Engine;

// The game in a browser page: the canvas's WebGL 2 context drawn by the window's renderer and UI, the window's
// sound through the page's audio, the page's input through the same UI layer (mouse, touch with several fingers,
// keys). The page's animation frame runs the same fixed 1/60 s engine frames as the desktop window (a slow page
// catches up a few, then lets the wall clock go), so a session played here replays headless. The saved state's
// file lives on the page's persisted file system and is copied to the browser's store after each commit.
class WebPage {
public:
    explicit WebPage(Engine& engine);  // throws WindowError when the page cannot draw
    ~WebPage();
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;

    // Hands the frames to the page's animation frame and returns; the page keeps calling until it is closed.
    void start();
    // The page's answer to a copy of the saved state to the browser's store.
    static void savedStateCopied(bool ok, const char* why);
    // The UI object's path that a tap at (x, y) of the 1280x720 reference reaches ("" for none): the hit-test the
    // page's own taps go through.
    static std::string objectAt(float x, float y);
    // The game's clock: simulated seconds since the run started.
    static double clock();
    // The saved state as one JSON object, as `quorvane prefs` prints it.
    static std::string savedState();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace qv
