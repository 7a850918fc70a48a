// The run-long ad-mediation script: handlers, the banner, a loaded interstitial, app pause.
#pragma once
#include <string>

#include "core/Visitor.h"
#include "script/Script.h"
#include "services/AdMediation.h"

namespace qv {

// Sets the ad-mediation client up for the whole run: registers the game's handlers for its events, initialises
// it with the application key, puts a standard banner at the top, keeps an interstitial loaded and passes app
// pause and resume on. Its object is kept across scene loads.
class Mediation_ADs : public Script {
    QV_COMPONENT(Mediation_ADs)
public:
    static constexpr const char* kAppKeySetting = "MediationAppKey";
    static constexpr const char* kTag = "Mediation_ADs: ";  // starts the lines of the tagged handlers

    void visit(FieldVisitor& v) override;
    void onCreate() override;
    void onEnable() override;
    void onStart() override;
    void onAppPause(bool paused) override;

    // Placements; scenes may bind controls to them.
    void LoadInterstitial();
    void ShowInterstitialAds();
    void RewardedVideoAds();
    void OfferWall();
    void LoadBannerAds();
    void DestroyBannerAds();

private:
    // One handler per client event, in the order they are registered.
    using EventHandler = void (Mediation_ADs::*)(const AdEventData&);
    struct HandlerEntry {
        AdEvent event;
        EventHandler handler;
    };
    static const HandlerEntry kHandlers[kAdEventCount];

    Sequence CheckLoad_Intestial();

    void note(AdEvent e, const std::string& values = "");
    void noteError(AdEvent e, const AdEventData& d, const std::string& before = "");
    void noteInstance(AdEvent e, const AdEventData& d) { note(e, " instanceId = " + d.instanceId); }
    void noteInstanceError(AdEvent e, const AdEventData& d) { noteError(e, d, " instanceId = " + d.instanceId); }
    void leaveSplash();

    // Rewarded video.
    void RewardedVideoAdOpenedEvent(const AdEventData&);
    void RewardedVideoAdClosedEvent(const AdEventData&);
    void RewardedVideoAvailabilityChangedEvent(const AdEventData&);
    void RewardedVideoAdStartedEvent(const AdEventData&);
    void RewardedVideoAdEndedEvent(const AdEventData&);
    void RewardedVideoAdRewardedEvent(const AdEventData&);
    void RewardedVideoAdShowFailedEvent(const AdEventData&);
    void RewardedVideoAdClickedEvent(const AdEventData&);
    void RewardedVideoAdOpenedDemandOnlyEvent(const AdEventData&);
    void RewardedVideoAdClosedDemandOnlyEvent(const AdEventData&);
    void RewardedVideoAdLoadedDemandOnlyEvent(const AdEventData&);
    void RewardedVideoAdRewardedDemandOnlyEvent(const AdEventData&);
    void RewardedVideoAdShowFailedDemandOnlyEvent(const AdEventData&);
    void RewardedVideoAdClickedDemandOnlyEvent(const AdEventData&);
    void RewardedVideoAdLoadFailedDemandOnlyEvent(const AdEventData&);
    // Offerwall.
    void OfferwallClosedEvent(const AdEventData&);
    void OfferwallOpenedEvent(const AdEventData&);
    void OfferwallShowFailedEvent(const AdEventData&);
    void OfferwallAdCreditedEvent(const AdEventData&);
    void GetOfferwallCreditsFailedEvent(const AdEventData&);
    void OfferwallAvailableEvent(const AdEventData&);
    // Interstitial.
    void InterstitialAdReadyEvent(const AdEventData&);
    void InterstitialAdLoadFailedEvent(const AdEventData&);
    void InterstitialAdShowSucceededEvent(const AdEventData&);
    void InterstitialAdShowFailedEvent(const AdEventData&);
    void InterstitialAdClickedEvent(const AdEventData&);
    void InterstitialAdOpenedEvent(const AdEventData&);
    void InterstitialAdClosedEvent(const AdEventData&);
    void InterstitialAdReadyDemandOnlyEvent(const AdEventData&);
    void InterstitialAdLoadFailedDemandOnlyEvent(const AdEventData&);
    void InterstitialAdShowFailedDemandOnlyEvent(const AdEventData&);
    void InterstitialAdClickedDemandOnlyEvent(const AdEventData&);
    void InterstitialAdOpenedDemandOnlyEvent(const AdEventData&);
    void InterstitialAdClosedDemandOnlyEvent(const AdEventData&);
    // Banner.
    void BannerAdLoadedEvent(const AdEventData&);
    void BannerAdLoadFailedEvent(const AdEventData&);
    void BannerAdClickedEvent(const AdEventData&);
    void BannerAdScreenPresentedEvent(const AdEventData&);
    void BannerAdScreenDismissedEvent(const AdEventData&);
    void BannerAdLeftApplicationEvent(const AdEventData&);
    // Impression.
    void ImpressionSuccessEvent(const AdEventData&);
};

// "True" or "False", as the game's debug lines write flags.
inline const char* flagText(bool b) { return b ? "True" : "False"; }

}  // namespace qv
