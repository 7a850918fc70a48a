#include "shell/SplashScript.h"

#include <cstdio>

#include "core/Engine.h"
#include "core/SceneObject.h"
#include "device/Device.h"
#include "online/Characters.h"
#include "online/Orvellum.h"
#include "online/ServerRequest.h"
#include "prefs/Prefs.h"
#include "services/AdMediation.h"
#include "shell/Keys.h"

namespace qv {

std::string loaderPercent(float loaderval) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(loaderval * 50.0f));
    return std::string(buf) + "%";
}

void SplashScript::visit(FieldVisitor& v) {
    v.field("LOader", LOader);
    v.field("Prec", Prec);
    v.field("Count", Count);
    v.field("loaderval", loaderval);
    v.field("Version", Version);
    v.field("zoneIds", zoneIds);
    v.field("App_id", App_id);
    v.field("Msg", Msg);
    v.field("bannerID", bannerID);
    v.action("GameOver", &SplashScript::GameOver);
}

void SplashScript::onCreate() { object().keepAcrossLoads(); }

void SplashScript::onStart() {
    Version->text = "v " + Device::versionName();
    StartSequence(&SplashScript::isCall_DailyPost_Update);
    engine().setGameSpeed(1);
    prefs().setInt(keys::PlayCount, prefs().getInt(keys::PlayCount) + 1);
    if (characterCount(prefs().getString(Orvellum::userid)) < 2) {
        Schedule(&SplashScript::GoToPlay, 3.0);
        StartSequence(&SplashScript::LOaderValInc);
    } else {
        StartSequence(&SplashScript::Wait);
    }
}

void SplashScript::showLoader() {
    LOader->setValue(loaderval);
    Prec->text = loaderPercent(loaderval);
}

Sequence SplashScript::LOaderValInc() {
    if (engine().activeSceneName() != "OurSplash") co_return;
    loaderval += 0.05f;
    showLoader();
    co_await seconds(0.5);
    StartSequence(&SplashScript::LOaderValInc);
}

Sequence SplashScript::Wait() {
    if (ads().isInterstitialReady()) {
        ads().showInterstitial();  // its events leave the splash; not counted in AdPlaced
        co_return;
    }
    co_await seconds(2);
    Count -= 2;
    loaderval += 0.05f;
    showLoader();
    if (Count < 1) {
        engine().loadScene(1);
        StartSequence(&SplashScript::LOaderValInc);
    } else {
        StartSequence(&SplashScript::Wait);
    }
}

Sequence SplashScript::isCall_DailyPost_Update() {
    ServerReply reply = co_await sendRequest(*this, versionCheckRequest(settings(), Device::versionName()));
    if (reply.failed || !reply.record) co_return;
    const Json_my& data = *reply.record;
    prefs().setInt(keys::api_call_flag, data.api_call_flag ? 1 : 0);
    if (data.is_update && data.is_complasury) engine().loadScene("complasuryUpdate");
    if (data.is_update && !data.is_complasury && prefs().getInt(keys::NoUpdate) == 0) engine().loadScene("Update_App");
}

void SplashScript::GoToPlay() { engine().loadScene(1); }

void SplashScript::GameOver() {
    if (!ads().isInterstitialReady()) {
        log().error("Ad Not Ready");
        return;
    }
    Orvellum::AdPlaced += 1;
    log().error("AdPlaced: " + std::to_string(Orvellum::AdPlaced));
    ads().showInterstitial();
}

Sequence sene::newsene() {
    co_await seconds(5);
    panal1->setShown(false);
    co_await seconds(3);
    engine().loadScene(1);
}

}  // namespace qv
