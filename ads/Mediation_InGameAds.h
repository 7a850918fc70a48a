// The in-level interstitial: a 3-2-1 countdown, then the ad, once per level.
#pragma once
#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

// Puts one interstitial into a level: once the client first has one ready, a panel counts 3, 2, 1 a second
// apart, then the interstitial is shown (only in "Game Play") and counted in Orvellum::AdPlaced. Once per
// scene start: the object is not kept across loads, so each load makes a fresh one.
class Mediation_InGameAds : public Script {
    QV_COMPONENT(Mediation_InGameAds)
public:
    Ref<Text> Timer;
    Ref<SceneObject> Panel;

    void visit(FieldVisitor& v) override {
        v.field("Timer", Timer, Need::required);
        v.field("Panel", Panel, Need::required);
    }
    void onFrame() override;

private:
    Sequence SecoundCountDown();

    int time_sec = 4;
    bool once = false;   // the countdown has ended and the interstitial is due
    bool once2 = false;  // the countdown has started
};

}  // namespace qv
