// The splash: version, launch count, version check, and the way to the entry scene.
#include "shell/SplashScript.h"

#include <cstdio>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "device/Device.h"
#include "online/Characters.h"
#include "online/Orvellum.h"
#include "online/ServerRequest.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"
#include "services/AdMediation.h"
#include "services/BannerAdNetwork.h"

namespace qv {

std::string loaderPercent(float loaderval) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.7g", static_cast<double>(loaderval * 50.0f));
    return std::string(buf) + "%";
}

void SplashScript::visit(FieldVisitor& v) {
    v.field("LOader", LOader, Need::required);
    v.field("Prec", Prec, Need::required);
    v.field("Count", Count);
    v.field("loaderval", loaderval);
    v.field("Version", Version, Need::required);
    v.field("zoneIds", zoneIds);
    v.field("App_id", App_id);
    v.field("Msg", Msg);
    v.field("bannerID", bannerID);
    v.field("gameId", gameId);
    v.field("myPlacementId", myPlacementId);
    v.field("testMode", testMode);
    v.action("GameOver", &SplashScript::GameOver);
    v.action("RequestIntestial_Zone", &SplashScript::RequestIntestial_Zone);
}

void SplashScript::onCreate() { object().keepAcrossLoads(); }

void SplashScript::onStart() {
    Version->text = "v " + device().versionName();
    StartSequence(&SplashScript::isCall_DailyPost_Update);
    engine().setGameSpeed(1);
    prefs().setInt(keys::PlayCount, prefs().getInt(keys::PlayCount) + 1);
    if (characterCount(prefs().getString(Orvellum::userid)) < 2) {
        Schedule(&SplashScript::GoToPlay, 3.0);
        StartSequence(&SplashScript::LOaderValInc);
    } else {
        StartSequence(&SplashScript::Wait);
    }
    if (device().isAndroid()) setUpZoneNetwork();
}

// The loader sits on the splash's canvas, which is gone once the splash has been left.
void SplashScript::showLoader() {
    if (Slider* bar = LOader.get()) bar->setValue(loaderval);
    if (Text* label = Prec.get()) label->text = loaderPercent(loaderval);
}

Sequence SplashScript::LOaderValInc() {
    if (engine().activeSceneName() != "OurSplash") co_return;
    loaderval += 0.05f;
    showLoader();
    co_await seconds(0.5);
    StartSequence(&SplashScript::LOaderValInc);
}

// The countdown runs on after the splash has been left (an update prompt is replaced by the entry scene at its
// end), but its only job is getting the player to the entry scene: once any path has, it ends quietly, so a
// player already in the menu or a level is never pulled back.
Sequence SplashScript::Wait() {
    if (engine().loadedThisRun(1) || updateCompelled()) co_return;
    if (ads().isInterstitialReady()) {
        ads().showInterstitial();  // its events leave the splash; not counted in AdPlaced
        co_return;
    }
    co_await seconds(2);
    if (engine().loadedThisRun(1) || updateCompelled()) co_return;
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
    ServerReply reply = co_await sendRequest(*this, versionCheckRequest(settings(), device().versionName()));
    if (reply.failed || !reply.record) co_return;
    const Json_my& data = *reply.record;
    prefs().setInt(keys::api_call_flag, data.api_call_flag ? 1 : 0);
    if (data.is_update && data.is_complasury) engine().loadScene("complasuryUpdate");
    if (data.is_update && !data.is_complasury && prefs().getInt(keys::NoUpdate) == 0) engine().loadScene("Update_App");
}

// The new player's timer, like the countdown, only gets them to the entry scene: a failed ad load may have left the
// splash already, and loading it again would pull the player back out of the menu.
void SplashScript::GoToPlay() {
    if (!updateCompelled() && !engine().loadedThisRun(1)) engine().loadScene(1);
}

// Once the compulsory update shows, no timed load replaces it: the player can only open the store page.
bool SplashScript::updateCompelled() const { return engine().activeSceneName() == "complasuryUpdate"; }

void SplashScript::GameOver() {
    if (!ads().isInterstitialReady()) {
        log().error("Ad Not Ready");
        return;
    }
    Orvellum::AdPlaced += 1;
    log().error("AdPlaced: " + std::to_string(Orvellum::AdPlaced));
    ads().showInterstitial();
}

// ---- splash-time ad networks ----

void SplashScript::setUpZoneNetwork() {
    ZoneAdNetwork& zone = zoneAds();
    zone.configure(App_id, zoneIds);
    // The network outlives any one component in tests, so each handler checks the splash is still here.
    Ref<SplashScript> self(this);
    zone.onRequestFilled([self](const ZoneAd&) {
        if (auto* s = self.get()) s->zoneMessage("Loading");  // held, not shown
    });
    zone.onExpiring([self](const ZoneAd&) {
        if (auto* s = self.get()) {
            s->requestZoneAd(std::nullopt);
            s->zoneMessage("Expiring");
            s->leaveSplash();
        }
    });
    zone.onClosed([self](const ZoneAd&) {
        if (auto* s = self.get()) {
            s->requestZoneAd(std::nullopt);
            s->zoneMessage("Close");
            s->leaveSplash();
        }
    });
    zone.onRequestFailed([self] {
        if (auto* s = self.get()) {
            s->zoneMessage("Loading fail");
            s->leaveSplash();
        }
    });
    zone.onRequestFailedForZone([self](const std::string& zoneId) {
        if (auto* s = self.get()) {
            s->zoneMessage("fail zone: " + zoneId);
            s->leaveSplash();
        }
    });
}

void SplashScript::RequestIntestial_Zone() {
    ZoneAdOptions options;
    options.showPrePopup = true;
    options.showPostPopup = true;
    requestZoneAd(options);
}

void SplashScript::requestZoneAd(std::optional<ZoneAdOptions> options) {
    if (zoneIds.empty()) {  // the scene must give at least one zone
        log().error("SplashScript: no zone id for the zone network");
        return;
    }
    zoneAds().requestInterstitial(zoneIds.front(), options);
}

void SplashScript::zoneMessage(const std::string& text) {
    // Msg sits on the splash's canvas, which is gone once the splash has been left.
    if (Msg) Msg->text = text;
}

void SplashScript::leaveSplash() {
    if (engine().activeSceneName() == "OurSplash") engine().loadScene(1);
}

Sequence SplashScript::ShowBannerWhenInitialized() {
    BannerAdNetwork& banner = bannerAds();
    if (!banner.isInitialized()) {
        co_await seconds(0.5);
        StartSequence(&SplashScript::ShowBannerWhenInitialized);
        co_return;
    }
    banner.setPosition(BannerAnchor::topCenter);
    banner.show(bannerID);
}

Sequence sene::newsene() {
    co_await seconds(5);
    panal1->setShown(false);
    co_await seconds(3);
    engine().loadScene(1);
}

}  // namespace qv
