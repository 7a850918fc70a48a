// The run-long ad-mediation script: handlers, the banner, a loaded interstitial, app pause.
#include "ads/Mediation_ADs.h"

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"

namespace qv {

using E = AdEvent;
using M = Mediation_ADs;

// onEnable walks this table to register the handlers, so an event without a row here gets none.
// The array is sized by kAdEventCount: a row too many does not compile, but a missing one leaves a
// zeroed entry at the end, with a null handler that onEnable would register all the same. Add the
// row together with the new event.
const M::HandlerEntry M::kHandlers[kAdEventCount] = {
    {E::RewardedVideoAdOpened, &M::RewardedVideoAdOpenedEvent},
    {E::RewardedVideoAdClosed, &M::RewardedVideoAdClosedEvent},
    {E::RewardedVideoAvailabilityChanged, &M::RewardedVideoAvailabilityChangedEvent},
    {E::RewardedVideoAdStarted, &M::RewardedVideoAdStartedEvent},
    {E::RewardedVideoAdEnded, &M::RewardedVideoAdEndedEvent},
    {E::RewardedVideoAdRewarded, &M::RewardedVideoAdRewardedEvent},
    {E::RewardedVideoAdShowFailed, &M::RewardedVideoAdShowFailedEvent},
    {E::RewardedVideoAdClicked, &M::RewardedVideoAdClickedEvent},
    {E::RewardedVideoAdOpenedDemandOnly, &M::RewardedVideoAdOpenedDemandOnlyEvent},
    {E::RewardedVideoAdClosedDemandOnly, &M::RewardedVideoAdClosedDemandOnlyEvent},
    {E::RewardedVideoAdLoadedDemandOnly, &M::RewardedVideoAdLoadedDemandOnlyEvent},
    {E::RewardedVideoAdRewardedDemandOnly, &M::RewardedVideoAdRewardedDemandOnlyEvent},
    {E::RewardedVideoAdShowFailedDemandOnly, &M::RewardedVideoAdShowFailedDemandOnlyEvent},
    {E::RewardedVideoAdClickedDemandOnly, &M::RewardedVideoAdClickedDemandOnlyEvent},
    {E::RewardedVideoAdLoadFailedDemandOnly, &M::RewardedVideoAdLoadFailedDemandOnlyEvent},
    {E::OfferwallClosed, &M::OfferwallClosedEvent},
    {E::OfferwallOpened, &M::OfferwallOpenedEvent},
    {E::OfferwallShowFailed, &M::OfferwallShowFailedEvent},
    {E::OfferwallAdCredited, &M::OfferwallAdCreditedEvent},
    {E::GetOfferwallCreditsFailed, &M::GetOfferwallCreditsFailedEvent},
    {E::OfferwallAvailable, &M::OfferwallAvailableEvent},
    {E::InterstitialAdReady, &M::InterstitialAdReadyEvent},
    {E::InterstitialAdLoadFailed, &M::InterstitialAdLoadFailedEvent},
    {E::InterstitialAdShowSucceeded, &M::InterstitialAdShowSucceededEvent},
    {E::InterstitialAdShowFailed, &M::InterstitialAdShowFailedEvent},
    {E::InterstitialAdClicked, &M::InterstitialAdClickedEvent},
    {E::InterstitialAdOpened, &M::InterstitialAdOpenedEvent},
    {E::InterstitialAdClosed, &M::InterstitialAdClosedEvent},
    {E::InterstitialAdReadyDemandOnly, &M::InterstitialAdReadyDemandOnlyEvent},
    {E::InterstitialAdLoadFailedDemandOnly, &M::InterstitialAdLoadFailedDemandOnlyEvent},
    {E::InterstitialAdShowFailedDemandOnly, &M::InterstitialAdShowFailedDemandOnlyEvent},
    {E::InterstitialAdClickedDemandOnly, &M::InterstitialAdClickedDemandOnlyEvent},
    {E::InterstitialAdOpenedDemandOnly, &M::InterstitialAdOpenedDemandOnlyEvent},
    {E::InterstitialAdClosedDemandOnly, &M::InterstitialAdClosedDemandOnlyEvent},
    {E::BannerAdLoaded, &M::BannerAdLoadedEvent},
    {E::BannerAdLoadFailed, &M::BannerAdLoadFailedEvent},
    {E::BannerAdClicked, &M::BannerAdClickedEvent},
    {E::BannerAdScreenPresented, &M::BannerAdScreenPresentedEvent},
    {E::BannerAdScreenDismissed, &M::BannerAdScreenDismissedEvent},
    {E::BannerAdLeftApplication, &M::BannerAdLeftApplicationEvent},
    {E::ImpressionSuccess, &M::ImpressionSuccessEvent},
};

// The strings are the names by which the placements are found from data, so renaming one breaks
// whatever refers to it by text, while renaming the C++ method alone does not.
void Mediation_ADs::visit(FieldVisitor& v) {
    v.action("LoadInterstitial", &Mediation_ADs::LoadInterstitial);
    v.action("ShowInterstitialAds", &Mediation_ADs::ShowInterstitialAds);
    v.action("RewardedVideoAds", &Mediation_ADs::RewardedVideoAds);
    v.action("OfferWall", &Mediation_ADs::OfferWall);
    v.action("LoadBannerAds", &Mediation_ADs::LoadBannerAds);
    v.action("DestroyBannerAds", &Mediation_ADs::DestroyBannerAds);
}

// The handlers hold a Ref to this component and the interstitial check restarts itself on it. If a
// scene load destroyed the object, starting with the one in leaveSplash, events would find an
// empty Ref and no further ad would be requested.
void Mediation_ADs::onCreate() { object().keepAcrossLoads(); }

void Mediation_ADs::onEnable() {
    // The client may outlive this component (tests tear scenes down), so each handler checks it is still here.
    Ref<Mediation_ADs> self(this);
    for (const auto& [event, h] : kHandlers) {
        auto handler = h;  // clang before 16 cannot capture a structured binding
        // Both captures are copies, so the stored function refers neither to the loop variable nor
        // to this call's locals, which are gone by the time an event arrives.
        ads().setHandler(event, [self, handler](const AdEventData& d) {
            if (auto* m = self.get()) (m->*handler)(d);
        });
    }
}

// Sets the client going and then the three timed jobs. The first ad request comes after init, not
// in the same call: the interstitial is requested at 1 second, and the banner at 2, when the
// repeating check also takes its first look.
void Mediation_ADs::onStart() {
    log().normal("Mediation_ADs: validating the ad integration");
    ads().validateIntegration();
    log().normal("Mediation_ADs: ad client version " + ads().engineVersion());
    log().normal("Mediation_ADs: initialising the ad client");
    ads().init(settings().getString(kAppKeySetting));
    Schedule(&Mediation_ADs::LoadBannerAds, 2.0);
    Schedule(&Mediation_ADs::LoadInterstitial, 1.0);
    StartSequence(&Mediation_ADs::CheckLoad_Intestial);
}

// Both directions are passed on, true for pause and false for resume, so the client sees the pair.
void Mediation_ADs::onAppPause(bool paused) {
    log().normal(std::string("Mediation_ADs: app paused ") + flagText(paused));
    ads().onApplicationPause(paused);
}

// Keeps an interstitial in stock. Each run waits, looks once, starts its successor and ends, so
// the check goes on for as long as the component's sequences do. This is also the retry after a
// failed load, since the load-failed handler requests nothing itself. If the load requested at 1
// second has failed by 2, it is requested again at 2, then at 4, 6 and so on until one is ready.
Sequence Mediation_ADs::CheckLoad_Intestial() {
    // The wait has to come before the restart below: without it each run would start the next with
    // no pause between them.
    co_await seconds(2);
    if (!ads().isInterstitialReady()) {
        log().error("Try Load Intes");
        LoadInterstitial();
    }
    StartSequence(&Mediation_ADs::CheckLoad_Intestial);
}

// ---- placements ----

void Mediation_ADs::LoadInterstitial() { ads().loadInterstitial(); }

// Shows what is already loaded and does not request an ad when there is none. The next
// CheckLoad_Intestial that finds nothing ready does that, so a caller can simply try again later.
void Mediation_ADs::ShowInterstitialAds() {
    if (ads().isInterstitialReady()) ads().showInterstitial();
    else log().normal("Mediation_ADs: interstitial not ready");
}

// Nothing in this class loads a rewarded video, so this relies on the client to have one. The
// reward is reported through RewardedVideoAdRewardedEvent, not to the caller.
void Mediation_ADs::RewardedVideoAds() {
    if (ads().isRewardedVideoAvailable()) ads().showRewardedVideo();
    else log().normal("Mediation_ADs: no rewarded video available");
}

// As with rewarded videos, there is no load call for the offerwall here; availability is the
// client's to report.
void Mediation_ADs::OfferWall() {
    if (ads().isOfferwallAvailable()) ads().showOfferwall();
    else log().normal("Mediation_ADs: offerwall not available");
}

// onStart schedules this once. After a failed load or a DestroyBannerAds, the banner returns only
// if this is called again.
void Mediation_ADs::LoadBannerAds() { ads().loadBanner(BannerSize::standard, BannerPosition::top); }

// Called within the first 2 seconds, this does not cancel the scheduled LoadBannerAds, which still
// requests the banner afterwards.
void Mediation_ADs::DestroyBannerAds() { ads().destroyBanner(); }

// ---- event handlers: one debug line each, no state; six interstitial events also leave the splash ----

void Mediation_ADs::note(AdEvent e, const std::string& values) {
    // The tag is a plain char pointer, so the std::string beside it is what makes + join text. The
    // values follow the event's name directly and must bring their own leading space, as " value =
    // True" does.
    log().normal(kTag + std::string(adEventName(e)) + values);
}

// Puts the text in before between the event's name and the error. For instance "3" and code 5,
// noteInstanceError gives " instanceId = 3 code = 5 description = " and then the description. It
// goes through note, so ad failures appear at normal level, not as errors.
void Mediation_ADs::noteError(AdEvent e, const AdEventData& d, const std::string& before) {
    note(e, before + " code = " + std::to_string(d.error.code) + " description = " + d.error.description);
}

// Moves on from the splash once the interstitial's outcome is known. The scene test is what lets
// the same handlers serve the whole run: an interstitial closed during a level must not throw the
// player back to scene 1. One ad can raise several of these events, and those that come after the
// scene has changed do nothing here.
void Mediation_ADs::leaveSplash() {
    if (engine().activeSceneName() == "OurSplash") engine().loadScene(1);
}

void M::RewardedVideoAdOpenedEvent(const AdEventData&) { note(E::RewardedVideoAdOpened); }
void M::RewardedVideoAdClosedEvent(const AdEventData&) { note(E::RewardedVideoAdClosed); }
// The flag is the new availability. It is only logged; RewardedVideoAds asks the client again when
// it is called.
void M::RewardedVideoAvailabilityChangedEvent(const AdEventData& d) {
    note(E::RewardedVideoAvailabilityChanged, std::string(" value = ") + flagText(d.flag));
}
void M::RewardedVideoAdStartedEvent(const AdEventData&) { note(E::RewardedVideoAdStarted); }
void M::RewardedVideoAdEndedEvent(const AdEventData&) { note(E::RewardedVideoAdEnded); }
void M::RewardedVideoAdRewardedEvent(const AdEventData& d) {  // nothing is granted
    note(E::RewardedVideoAdRewarded,
         " amount = " + std::to_string(d.placement.rewardAmount) + " name = " + d.placement.rewardName);
}
void M::RewardedVideoAdShowFailedEvent(const AdEventData& d) { noteError(E::RewardedVideoAdShowFailed, d); }
// The name logged here is the reward's, as in the rewarded line above.
void M::RewardedVideoAdClickedEvent(const AdEventData& d) {
    note(E::RewardedVideoAdClicked, " name = " + d.placement.rewardName);
}
// The DemandOnly handlers add the instance id, which tells apart the ads their events are about.
// Failures use noteInstanceError, which writes the id ahead of the code.
void M::RewardedVideoAdOpenedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::RewardedVideoAdOpenedDemandOnly, d);
}
void M::RewardedVideoAdClosedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::RewardedVideoAdClosedDemandOnly, d);
}
void M::RewardedVideoAdLoadedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::RewardedVideoAdLoadedDemandOnly, d);
}
void M::RewardedVideoAdRewardedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::RewardedVideoAdRewardedDemandOnly, d);
}
void M::RewardedVideoAdShowFailedDemandOnlyEvent(const AdEventData& d) {
    noteInstanceError(E::RewardedVideoAdShowFailedDemandOnly, d);
}
void M::RewardedVideoAdClickedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::RewardedVideoAdClickedDemandOnly, d);
}
void M::RewardedVideoAdLoadFailedDemandOnlyEvent(const AdEventData& d) {
    noteInstanceError(E::RewardedVideoAdLoadFailedDemandOnly, d);
}

// The offerwall handlers write their whole text themselves instead of using note, so their lines
// lack the tag and a log filtered by kTag does not show them.
void M::OfferwallClosedEvent(const AdEventData&) { log().normal("I got OfferwallClosedEvent"); }
void M::OfferwallOpenedEvent(const AdEventData&) { log().normal("I got OfferwallOpenedEvent"); }
void M::OfferwallShowFailedEvent(const AdEventData& d) {
    log().normal("I got OfferwallShowFailedEvent, code :  " + std::to_string(d.error.code) +
                 ", description : " + d.error.description);
}
void M::OfferwallAdCreditedEvent(const AdEventData& d) {  // credits are not stored
    // The event data is const, so operator[] is not available on the credits and the key is looked
    // up with find. A missing key gives an empty text, and the line then shows nothing after its
    // "=".
    auto value = [&d](const char* key) {
        auto it = d.credits.find(key);
        return it == d.credits.end() ? std::string() : it->second;
    };
    log().normal("I got OfferwallAdCreditedEvent, current credits = " + value("credits") +
                 " totalCredits = " + value("totalCredits"));
}
void M::GetOfferwallCreditsFailedEvent(const AdEventData& d) {
    log().normal("I got GetOfferwallCreditsFailedEvent, code :  " + std::to_string(d.error.code) +
                 ", description : " + d.error.description);
}
void M::OfferwallAvailableEvent(const AdEventData& d) {
    log().normal(std::string("I got OfferwallAvailableEvent, value = ") + flagText(d.flag));
}

// Being ready does not leave the splash: the ad has yet to be shown, and its showing or failure is
// what moves the game on.
void M::InterstitialAdReadyEvent(const AdEventData&) { note(E::InterstitialAdReady); }
// Without leaving here, a player for whom no ad can be loaded would stay on the splash waiting for
// it.
void M::InterstitialAdLoadFailedEvent(const AdEventData& d) {
    leaveSplash();
    noteError(E::InterstitialAdLoadFailed, d);
}
void M::InterstitialAdShowSucceededEvent(const AdEventData&) {
    leaveSplash();
    note(E::InterstitialAdShowSucceeded);
}
// An ad that loaded but could not be shown must release the splash too, as no closing event can be
// counted on after it.
void M::InterstitialAdShowFailedEvent(const AdEventData& d) {
    leaveSplash();
    noteError(E::InterstitialAdShowFailed, d);
}
void M::InterstitialAdClickedEvent(const AdEventData&) {
    leaveSplash();
    note(E::InterstitialAdClicked);
}
void M::InterstitialAdOpenedEvent(const AdEventData&) {
    leaveSplash();
    note(E::InterstitialAdOpened);
}
void M::InterstitialAdClosedEvent(const AdEventData&) {
    leaveSplash();
    note(E::InterstitialAdClosed);
}
// The DemandOnly interstitial events do not call leaveSplash, so a splash waiting on an ad loaded
// that way would not be left by them.
void M::InterstitialAdReadyDemandOnlyEvent(const AdEventData& d) { noteInstance(E::InterstitialAdReadyDemandOnly, d); }
void M::InterstitialAdLoadFailedDemandOnlyEvent(const AdEventData& d) {
    noteInstanceError(E::InterstitialAdLoadFailedDemandOnly, d);
}
void M::InterstitialAdShowFailedDemandOnlyEvent(const AdEventData& d) {
    noteInstanceError(E::InterstitialAdShowFailedDemandOnly, d);
}
void M::InterstitialAdClickedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::InterstitialAdClickedDemandOnly, d);
}
void M::InterstitialAdOpenedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::InterstitialAdOpenedDemandOnly, d);
}
void M::InterstitialAdClosedDemandOnlyEvent(const AdEventData& d) {
    noteInstance(E::InterstitialAdClosedDemandOnly, d);
}

void M::BannerAdLoadedEvent(const AdEventData&) { note(E::BannerAdLoaded); }
void M::BannerAdLoadFailedEvent(const AdEventData& d) { noteError(E::BannerAdLoadFailed, d); }  // not requested again
void M::BannerAdClickedEvent(const AdEventData&) { note(E::BannerAdClicked); }
void M::BannerAdScreenPresentedEvent(const AdEventData&) { note(E::BannerAdScreenPresented); }
void M::BannerAdScreenDismissedEvent(const AdEventData&) { note(E::BannerAdScreenDismissed); }
void M::BannerAdLeftApplicationEvent(const AdEventData&) { note(E::BannerAdLeftApplication); }

// One impression writes two lines under the same event name, first the text and then the raw data,
// so counting lines counts each impression twice.
void M::ImpressionSuccessEvent(const AdEventData& d) {
    note(E::ImpressionSuccess, " impressionData = " + d.impression.text);
    note(E::ImpressionSuccess, " impressionData.allData = " + d.impression.rawData);
}

}  // namespace qv
