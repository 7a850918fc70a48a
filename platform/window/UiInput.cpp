// The window's UI layer: presses routed to buttons, fields and the HUD's held controls, and the input they hold.
#include <algorithm>
#include <cmath>

#include "core/Engine.h"
#include "ui/Controls.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"
#include "window/Ui.h"

namespace qv {

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kWheelLock = kTwoPi / 3;  // turning the wheel this far steers fully
constexpr float kTapSlop = 24;            // reference pixels a tap may move between press and release

}  // namespace

UiLayer::Control UiLayer::controlOf(const SceneObject& o) const {
    auto* held = o.get<HeldControl>();
    if (!held || !held->enabled() || !o.get<Image>() || o.get<Button>()) return Control::none;
    switch (held->input()) {
        case HeldControl::Input::throttle: return Control::throttle;
        case HeldControl::Input::brake: return Control::brake;
        case HeldControl::Input::left: return Control::left;
        case HeldControl::Input::right: return Control::right;
        case HeldControl::Input::wheel: return Control::wheel;
    }
    return Control::none;
}

bool UiLayer::pointerDown(long long id, float x, float y) {
    if (portrait_) return true;  // the turn notice takes every press
    Press p;
    p.x = x;
    p.y = y;
    if (screens_.shown()) {
        auto buttons = screens_.buttons(screen_);
        p.overlay = true;
        for (std::size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i].rect.contains(x, y)) p.overlayButton = static_cast<int>(i);
        presses_[id] = p;
        return true;
    }
    p.downX = x;
    p.downY = y;
    p.scenesLoaded = engine_.scenesLoaded();
    SceneObject* target = objectAt(x, y);
    if (!target || !target->get<InputField>()) focused_ = nullptr;
    if (!target) {
        presses_[id] = p;  // on nothing, but a scene may come in under it before it is let go
        return false;
    }
    if (target->get<InputField>()) {
        focused_ = target;  // the events start the keyboard's text input for it
        return true;
    }
    p.object = target;
    p.control = controlOf(*target);
    presses_[id] = p;  // a wheel's turn starts at 0 wherever it is grabbed
    if (p.control != Control::none) updateDriveInput();
    return true;
}

// The wheel turns with the pointer's angle round its centre, measured from where the press began.
float UiLayer::wheelTurn(const SceneObject& wheel, float x, float y) const {
    UiRect r = uiRectOf(wheel, screen_);
    return std::atan2(x - (r.x + r.w / 2), -(y - (r.y + r.h / 2)));
}

void UiLayer::pointerMove(long long id, float x, float y) {
    Press& p = presses_[id];
    if (p.control == Control::wheel) {
        if (SceneObject* w = p.object.get()) {
            float before = wheelTurn(*w, p.x, p.y), now = wheelTurn(*w, x, y);
            float delta = std::remainder(now - before, kTwoPi);
            p.turn = std::clamp(p.turn + delta / kWheelLock, -1.0f, 1.0f);
        }
    }
    p.x = x;
    p.y = y;
    if (p.control != Control::none) updateDriveInput();
}

void UiLayer::pointerUp(long long id, float x, float y) {
    Press p = presses_[id];
    presses_.erase(id);
    if (p.overlay) {
        auto buttons = screens_.buttons(screen_);
        if (p.overlayButton >= 0 && p.overlayButton < static_cast<int>(buttons.size()) &&
            buttons[p.overlayButton].rect.contains(x, y))
            screens_.press(p.overlayButton);
        return;
    }
    if (p.control != Control::none) {
        updateDriveInput();
        return;
    }
    SceneObject* o = p.object.get();
    // A tap that arrives as a scene loads (pressed on the one going, let go on the one come) lands on what the
    // player sees when they let go; a drag across the load does not.
    const bool tap = std::hypot(x - p.downX, y - p.downY) <= kTapSlop;
    if (tap && p.scenesLoaded != engine_.scenesLoaded() && (!o || o->destroyed())) o = objectAt(x, y);
    if (!o || objectAt(x, y) != o) return;  // released elsewhere: no click
    if (auto* b = o->get<Button>()) b->click();
}

void UiLayer::releaseHiddenControls() {
    for (auto it = presses_.begin(); it != presses_.end();) {
        SceneObject* o = it->second.object.get();
        // Held controls let go when they are hidden; a button's press waits for its release (see pointerUp).
        bool gone = !it->second.overlay && it->second.control != Control::none &&
                    (!o || !o->shownInHierarchy() || !uiDrawn(*o));
        it = gone ? presses_.erase(it) : std::next(it);
    }
    if (screens_.shown())  // an ad or the login screens came up over held controls
        for (auto it = presses_.begin(); it != presses_.end();)
            it = it->second.overlay ? std::next(it) : presses_.erase(it);
    if (SceneObject* f = focused_.get(); f && !f->shownInHierarchy()) focused_ = nullptr;
}

// The held controls make the vehicle input; it is set only when it changes, so the keyboard and play scripts
// keep theirs while nothing on screen is touched. The brake pedal reverses once the vehicle has stopped.
void UiLayer::updateDriveInput() {
    DriveInput in;
    int steer = 0;
    bool wheelHeld = false, brakeHeld = false;
    for (auto& [id, p] : presses_) {
        switch (p.control) {
            case Control::throttle: in.throttle = 1; break;
            case Control::brake: brakeHeld = true; break;
            case Control::left: --steer; break;
            case Control::right: ++steer; break;
            case Control::wheel:
                wheelHeld = true;
                in.steer = p.turn;
                break;
            case Control::none: break;
        }
    }
    if (!wheelHeld) in.steer = std::clamp(steer, -1, 1);
    if (brakeHeld) VehicleInput::of(engine_).pressBrakePedal(in);
    if (lastInput_ && *lastInput_ == in) return;
    if (!lastInput_ && in == DriveInput{}) return;  // nothing was ever held
    VehicleInput::of(engine_).set(in);
    lastInput_ = in;
}

}  // namespace qv
