// The window's UI layer: the scene's UI objects painted, presses turned into clicks and vehicle input.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "core/SceneObject.h"
#include "ui/Layout.h"
#include "vehicles/Vehicles.h"
#include "window/GuideDraw.h"
#include "window/ServiceScreens.h"

union SDL_Event;

namespace qv {

class Engine;
class Image;
namespace ui {
class Fonts;
}

// The on-screen UI of the window: draws every shown UI object of the scene from its layout and widgets, scaled
// from the 1280x720 reference to the window, and turns mouse and touch presses into the same button clicks and
// vehicle input that play scripts produce.
//
// - A press lands where the engine's UI hit-test puts it (ui/HitTest.h), as a play script's click does: on the
//   object drawn on top there. A button is pressed while held and clicked when released over it, an input field
//   takes the keyboard, any other image or panel takes the press and does nothing.
// - The HUD's held controls are images with a `HeldControl` (ui/Controls.h) and work while held: the throttle, the
//   brake, left and right (steer), and the wheel (steer by dragging round it). Each is drawn and pressed only with
//   the steering controls it lists (the wheel with the wheel, the left and right buttons with the others).
// - While a simulated service's screen is up (window/ServiceScreens.h) it takes every press and Escape.
// The scale from the 1280x720 reference to a window and the screen it makes of the reference (one side longer).
// A window taller than wide is held on a notice to turn the device: the reference's landscape layout would
// shrink its touch targets under a thumb's width there.
struct UiScale {
    float scale = 1;
    UiRect screen = kUiReferenceScreen;
    bool portrait = false;
};
UiScale uiScaleFor(int windowWidth, int windowHeight);

class UiLayer {
public:
    explicit UiLayer(Engine&);
    ~UiLayer();
    UiLayer(const UiLayer&) = delete;
    UiLayer& operator=(const UiLayer&) = delete;

    void loadFonts();                              // once the ImGui context exists, before its first frame
    void useFonts(std::unique_ptr<ui::Fonts> f);   // or fonts loaded already into the atlas the context shares
    bool handleEvent(const SDL_Event&);            // true when the UI used the event
    void draw(int windowWidth, int windowHeight);  // between ImGui::NewFrame and ImGui::Render
    // Where the next draw paints solidly over the scene, in window pixels from the top-left corner (the whole
    // window under an ad or the turn notice).
    std::vector<UiRect> cover(int windowWidth, int windowHeight) const;

private:
    struct Item {
        SceneObject* object;
        UiRect rect;  // in the window's reference screen
    };
    enum class Control { none, throttle, brake, left, right, wheel };
    struct Press {
        Ref<SceneObject> object;  // what the pointer went down on
        Control control = Control::none;
        bool overlay = false;  // on the ad or login panel instead
        int overlayButton = -1;
        float x = 0, y = 0;  // where it is now, in the reference
        float downX = 0, downY = 0;
        float turn = 0;                  // the wheel's turn, -1 .. 1
        std::uint64_t scenesLoaded = 0;  // the engine's scene loads when it went down
    };

    std::vector<Item> collect() const;
    bool coversScreen(const Item& item) const;  // painted solidly over all of the screen
    SceneObject* objectAt(float x, float y) const;
    Control controlOf(const SceneObject& o) const;
    bool pressDown(long long id, float x, float y);  // pointerDown, and the keyboard for a field it lands on
    bool pointerDown(long long id, float x, float y);
    void pointerMove(long long id, float x, float y);
    void pointerUp(long long id, float x, float y);
    bool typing(const SDL_Event& e);
    void updateDriveInput();
    void releaseHiddenControls();
    float wheelTurn(const SceneObject& wheel, float x, float y) const;

    bool paintsSolid(const Image& img) const;  // all of its rectangle (bar rounded corners) in opaque paint
    void drawObject(const Item& item) const;
    void drawOverlay();
    void drawTurnNotice() const;

    Engine& engine_;
    std::unique_ptr<ui::Fonts> fonts_;
    GuideTrails guides_;  // for the pointer to a guide's target out of sight
    ServiceScreens screens_;
    int width_ = 1280, height_ = 720;
    float scale_ = 1;
    UiRect screen_ = kUiReferenceScreen;
    bool portrait_ = false;
    std::map<long long, Press> presses_;
    Ref<SceneObject> focused_;                      // the input field being typed into
    std::optional<std::pair<float, float>> mouse_;  // where the mouse is, while it is over the window
    const SceneObject* hovered_ = nullptr;          // what it is over, during a picture
    std::optional<DriveInput> lastInput_;
};

}  // namespace qv
