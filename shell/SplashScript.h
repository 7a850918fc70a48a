// The splash: version, launch count, version check, and the way to the entry scene.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/Visitor.h"
#include "script/Script.h"
#include "services/ZoneAdNetwork.h"
#include "ui/Widgets.h"

namespace qv {

// The splash: shows the version, counts the launch, checks the version with the reward server and routes the
// player to the entry scene. Its object ("SplashAds") is kept for the whole run; `GameOver` is where a level's
// end asks for an interstitial.
class SplashScript : public Script {
    QV_COMPONENT(SplashScript)
public:
    Ref<Slider> LOader;
    Ref<Text> Prec;
    int Count = 15;
    float loaderval = 0.0f;
    Ref<Text> Version;
    // Splash-time ad networks.
    std::vector<std::string> zoneIds;
    std::string App_id;
    Ref<Text> Msg;
    std::string bannerID = "banner";
    // The banner ad network's settings. Nothing initialises that network or starts ShowBannerWhenInitialized:
    // the mediation client's banner already holds the top of the screen.
    std::string gameId = "4718265";
    std::string myPlacementId = "rewardedVideo";
    bool testMode = false;

    void visit(FieldVisitor& v) override;
    void onCreate() override;
    void onStart() override;

    void GoToPlay();
    void GameOver();
    void RequestIntestial_Zone();  // one interstitial of the first zone, with the network's popups

    Sequence LOaderValInc();
    Sequence Wait();
    Sequence isCall_DailyPost_Update();
    Sequence ShowBannerWhenInitialized();

private:
    bool updateCompelled() const;
    void showLoader();
    void setUpZoneNetwork();
    void requestZoneAd(std::optional<ZoneAdOptions> options);
    void zoneMessage(const std::string& text);
    void leaveSplash();
};

// The loader's percent text: value x 50 with at most 7 significant digits and no trailing zeros, then "%".
std::string loaderPercent(float loaderval);

// An intro: hides its panel after 5 s and moves on to the entry scene 3 s later.
class sene : public Script {
    QV_COMPONENT(sene)
public:
    Ref<SceneObject> panal1;
    void visit(FieldVisitor& v) override { v.field("panal1", panal1, Need::required); }
    void onStart() override { StartSequence(&sene::newsene); }
    Sequence newsene();
};

}  // namespace qv
