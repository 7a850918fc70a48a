// The route guide: which leg of the level the guide trail follows.
#pragma once
#include <vector>

#include "core/Ref.h"
#include "core/Visitor.h"
#include "script/Script.h"

namespace qv {

class AutopilotLeg;
class GuideTrail;
class Level_Manager;

// Shows the player the way to the next armed zone from the level's first second: the guide trail follows the leg of
// the level's route that the vehicle in control drives next. That is the last leg, in route order, whose vehicle
// has control and whose zone is shown (the mission arms its zones one at a time by showing them), and never one
// before a leg already guided: a spent zone may stay in sight, and the chain only moves on. With none, the trail
// leads nowhere and nothing is drawn.
class RouteGuide : public Script {
    QV_COMPONENT(RouteGuide)
public:
    Ref<Level_Manager> levels;
    Ref<GuideTrail> trail;

    void visit(FieldVisitor& v) override;
    void onFrame() override;

    // The leg guided along now, or null (for tests).
    const AutopilotLeg* leg() const { return leg_; }

private:
    void findLegs();

    SceneObject* root_ = nullptr;  // the level whose legs are held
    std::vector<Ref<AutopilotLeg>> legs_;
    const AutopilotLeg* leg_ = nullptr;
    std::size_t reached_ = 0;  // the furthest leg guided along so far
};

}  // namespace qv
