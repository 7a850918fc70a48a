// The in-level interstitial: a 3-2-1 countdown, then the ad, once per level.
#include "ads/Mediation_InGameAds.h"

#include <string>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "online/Orvellum.h"
#include "services/AdMediation.h"

namespace qv {

void Mediation_InGameAds::onFrame() {
    if (ads().isInterstitialReady() && !once2) {
        once2 = true;
        Panel->setShown(true);
        StartSequence(&Mediation_InGameAds::SecoundCountDown);
    }
    // once stays true until the scene and the ad both fit, so if the ad is no longer ready the
    // panel waits on 1.
    if (engine().activeSceneName() == "Game Play" && once && ads().isInterstitialReady()) {
        once = false;
        Orvellum::AdPlaced += 1;
        log().error("AdPlaced++" + std::to_string(Orvellum::AdPlaced));
        Panel->setShown(false);
        ads().showInterstitial();
    }
}

Sequence Mediation_InGameAds::SecoundCountDown() {
    co_await seconds(1);
    time_sec -= 1;
    Timer->text = std::to_string(time_sec);
    // From 4, the text reads 3, 2 and 1 after one, two and three seconds. The 1 ends the chain and
    // lets onFrame show the ad.
    if (time_sec >= 2) StartSequence(&Mediation_InGameAds::SecoundCountDown);
    else once = true;
}

}  // namespace qv
