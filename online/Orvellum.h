#pragma once
#include <string>

#include "core/Component.h"
#include "scene/Visitor.h"
#include "ui/Widgets.h"

namespace qv {

// The reward-app link of the entry scene; its object is kept across loads and also counts play time.
class Orvellum : public Component {
    QV_COMPONENT(Orvellum)
public:
    // Shared by every Orvellum for the run; reset when a run starts.
    static inline std::string userid = "Test1";       // key of the reward user id
    static inline std::string isTodayDone = "Test2";  // key of today's-post-done flag
    static inline bool isRestarted = true;
    static inline int AdPlaced = 0;                   // interstitials shown this run
    static inline bool TimeInLock = false;
    static void resetStatics();

    Ref<InputField> ReferID;
    Ref<Text> Error;
    Ref<Text> Name;
    Ref<SceneObject> OrvellumPnl;
    Ref<SceneObject> ConfirmPnl;
    Ref<SceneObject> Fb_Pnl;

    void visit(FieldVisitor& v) override;
    void onEnable() override;

private:
    std::string BundleID = "com.orvellumapp";
};

}  // namespace qv
