// The steering-mode toggle: on-screen wheel or left and right buttons.
#pragma once
#include "core/Visitor.h"
#include "script/Script.h"

namespace qv {

// The steering-mode toggle: on-screen wheel or left and right buttons. Steering starts with buttons whenever
// its scene loads; tilt steering is never used.
class ChangeControl : public Script {
    QV_COMPONENT(ChangeControl)
public:
    // 1: the next press switches the wheel on; 0: it switches it off. Shared for the run; reset when a run starts.
    static inline int ChangeControll = 0;
    static void resetStatics() { ChangeControll = 0; }

    void visit(FieldVisitor& v) override { v.action("StearingOnOff", &ChangeControl::StearingOnOff); }
    void onStart() override;
    void StearingOnOff();
};

}  // namespace qv
