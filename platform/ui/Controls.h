// The HUD's held controls as scene data: which drive input each holds, and which steering controls show it.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/System.h"
#include "core/Visitor.h"

namespace qv {

// How the player steers: with the left and right buttons, an on-screen wheel, or the device's tilt.
enum class SteeringControl { buttons, wheel, tilt };
inline constexpr std::array<const char*, 3> kSteeringControls{"buttons", "wheel", "tilt"};

// The steering control the player has picked, as the UI asks for it. The layer that keeps the choice (the vehicle
// settings, above the UI) answers through `picked`; until it does, the buttons.
class SteeringChoice : public System {
public:
    explicit SteeringChoice(Engine&) {}
    static SteeringChoice& of(Engine& e);
    std::function<SteeringControl()> picked;
    SteeringControl current() const { return picked ? picked() : SteeringControl::buttons; }
};

// A HUD control that works while it is held (a pedal, a steer button, the wheel), on a UI object with an image.
// `holds` says what it holds; `steering` lists the steering controls it is shown with (empty: with every one). Not
// shown with the steering control picked, it is neither drawn nor pressed (see ui/HitTest.h).
class HeldControl : public Component {
    QV_COMPONENT(HeldControl)
public:
    enum class Input { throttle, brake, left, right, wheel };
    static constexpr std::array<const char*, 5> kInputs{"throttle", "brake", "left", "right", "wheel"};

    std::string holds = "throttle";     // one of kInputs
    std::vector<std::string> steering;  // of kSteeringControls

    Input input() const;
    bool shownWith(SteeringControl picked) const;
    void visit(FieldVisitor& v) override;
};

}  // namespace qv
