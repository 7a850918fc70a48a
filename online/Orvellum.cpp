#include "online/Orvellum.h"

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "prefs/Prefs.h"

namespace qv {

void Orvellum::resetStatics() {
    userid = "Test1";
    isTodayDone = "Test2";
    isRestarted = true;
    AdPlaced = 0;
    TimeInLock = false;
}

void Orvellum::visit(FieldVisitor& v) {
    v.field("ReferID", ReferID);
    v.field("Error", Error);
    v.field("Name", Name);
    v.field("OrvellumPnl", OrvellumPnl);
    v.field("ConfirmPnl", ConfirmPnl);
    v.field("Fb_Pnl", Fb_Pnl);
}

void Orvellum::onEnable() {
    object().keepAcrossLoads();
    engine().loadScene(2);
}

}  // namespace qv
