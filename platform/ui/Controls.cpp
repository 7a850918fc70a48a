// The HUD's held controls: what each holds, and whether the steering control picked shows it.
#include "ui/Controls.h"

#include "core/Engine.h"

namespace qv {

namespace {

// Validates the names in a control's fields against fixed tables, then maps them to enum values by
// their position in those tables. An empty string from a check means the name is accepted;
// otherwise the message lists the valid ones.
template <std::size_t N>
std::string checkOneOf(const std::array<const char*, N>& names, const std::string& value, const char* what) {
    std::string list;
    for (const char* n : names) {
        if (value == n) return "";
        list += std::string(list.empty() ? "" : ", ") + n;
    }
    return std::string(what) + " (" + list + ")";
}

std::string checkInput(const std::string& value, Engine&) {
    return checkOneOf(HeldControl::kInputs, value, "an input");
}
std::string checkSteering(const std::string& value, Engine&) {
    return checkOneOf(kSteeringControls, value, "a steering control");
}

}  // namespace

SteeringChoice& SteeringChoice::of(Engine& e) { return e.system<SteeringChoice>(); }

HeldControl::Input HeldControl::input() const {
    // The index becomes the enum value, so kInputs and Input must keep the same order: "left" is
    // at 2, which is Input::left.
    for (std::size_t i = 0; i < kInputs.size(); ++i)
        if (holds == kInputs[i]) return static_cast<Input>(i);
    return Input::throttle;  // the loader refuses any other name
}

bool HeldControl::shownWith(SteeringControl picked) const {
    if (steering.empty()) return true;
    // A list of just "wheel" with tilt picked compares "wheel" to "tilt" and hides the control.
    for (const std::string& s : steering)
        if (s == kSteeringControls[static_cast<std::size_t>(picked)]) return true;
    return false;
}

void HeldControl::visit(FieldVisitor& v) {
    v.field("holds", holds, checkInput);
    v.field("steering", steering, checkSteering);
}

}  // namespace qv
