#include "services/AdMediation.h"

#include <algorithm>

#include "core/Registry.h"

namespace qv {

const char* adEventName(AdEvent e) {
    static const char* const names[kAdEventCount] = {
        "RewardedVideoAdOpenedEvent", "RewardedVideoAdClosedEvent", "RewardedVideoAvailabilityChangedEvent",
        "RewardedVideoAdStartedEvent", "RewardedVideoAdEndedEvent", "RewardedVideoAdRewardedEvent",
        "RewardedVideoAdShowFailedEvent", "RewardedVideoAdClickedEvent", "RewardedVideoAdOpenedDemandOnlyEvent",
        "RewardedVideoAdClosedDemandOnlyEvent", "RewardedVideoAdLoadedDemandOnlyEvent",
        "RewardedVideoAdRewardedDemandOnlyEvent", "RewardedVideoAdShowFailedDemandOnlyEvent",
        "RewardedVideoAdClickedDemandOnlyEvent", "RewardedVideoAdLoadFailedDemandOnlyEvent",
        "OfferwallClosedEvent", "OfferwallOpenedEvent", "OfferwallShowFailedEvent", "OfferwallAdCreditedEvent",
        "GetOfferwallCreditsFailedEvent", "OfferwallAvailableEvent",
        "InterstitialAdReadyEvent", "InterstitialAdLoadFailedEvent", "InterstitialAdShowSucceededEvent",
        "InterstitialAdShowFailedEvent", "InterstitialAdClickedEvent", "InterstitialAdOpenedEvent",
        "InterstitialAdClosedEvent", "InterstitialAdReadyDemandOnlyEvent", "InterstitialAdLoadFailedDemandOnlyEvent",
        "InterstitialAdShowFailedDemandOnlyEvent", "InterstitialAdClickedDemandOnlyEvent",
        "InterstitialAdOpenedDemandOnlyEvent", "InterstitialAdClosedDemandOnlyEvent",
        "BannerAdLoadedEvent", "BannerAdLoadFailedEvent", "BannerAdClickedEvent", "BannerAdScreenPresentedEvent",
        "BannerAdScreenDismissedEvent", "BannerAdLeftApplicationEvent", "ImpressionSuccessEvent"};
    int i = static_cast<int>(e);
    return i >= 0 && i < kAdEventCount ? names[i] : "UnknownEvent";
}

namespace {
AdEventData withError(int code, const char* what) {
    AdEventData d;
    d.error = {code, what};
    return d;
}
AdEventData withImpression(const char* text, const char* raw) {
    AdEventData d;
    d.impression = {text, raw};
    return d;
}
AdEventData withReward(const char* name, int amount) {
    AdEventData d;
    d.placement = {name, amount};
    return d;
}
AdEventData withCredits(const char* credits, const char* total) {
    AdEventData d;
    d.credits = {{"credits", credits}, {"totalCredits", total}};
    return d;
}
}  // namespace

bool SimulatedAdClient::setting(const char* key) const { return engine_.settings().getBool(key); }
double SimulatedAdClient::seconds(const char* key) const { return engine_.settings().getDouble(key); }

void SimulatedAdClient::setHandler(AdEvent e, Handler h) { handlers_[e] = std::move(h); }

void SimulatedAdClient::validateIntegration() { engine_.log().engine("ad client: integration is valid"); }

void SimulatedAdClient::init(const std::string& appKey) {
    ++counts_.inits;
    appKey_ = appKey;
    initialised_ = true;
}

void SimulatedAdClient::queue(AdEvent e, AdEventData d, double after, std::function<void()> before) {
    queue_.push_back({now() + after, order_++, e, std::move(d), std::move(before)});
}

void SimulatedAdClient::raise(AdEvent e, AdEventData d, double after) { queue(e, std::move(d), after); }

void SimulatedAdClient::loadInterstitial() {
    ++counts_.interstitialLoads;
    if (!initialised_ || ready_ || loading_) return;  // a real client ignores these
    loading_ = true;
    if (!setting("ads_network")) {
        queue(AdEvent::InterstitialAdLoadFailed, withError(520, "no network"), 0.2, [this] { loading_ = false; });
    } else if (!setting("ads_fill")) {
        queue(AdEvent::InterstitialAdLoadFailed, withError(509, "no fill"), 0.5, [this] { loading_ = false; });
    } else {
        queue(AdEvent::InterstitialAdReady, {}, seconds("ads_fill_seconds"), [this] {
            loading_ = false;
            ready_ = true;
        });
    }
}

void SimulatedAdClient::showInterstitial() {
    ++counts_.interstitialShows;
    if (!ready_ || showing_) {
        queue(AdEvent::InterstitialAdShowFailed, withError(509, "no ad to show"), 0);
        return;
    }
    ready_ = false;  // a shown ad is used up
    if (setting("ads_show_fails")) {
        queue(AdEvent::InterstitialAdShowFailed, withError(520, "show failed"), 0);
        return;
    }
    showing_ = true;
    queue(AdEvent::InterstitialAdOpened, {}, 0);
    queue(AdEvent::InterstitialAdShowSucceeded, {}, 0);
    queue(AdEvent::ImpressionSuccess, withImpression("impression: interstitial", "{\"adUnit\":\"interstitial\"}"),
          0);
    queue(AdEvent::InterstitialAdClosed, {}, seconds("ads_close_seconds"), [this] { showing_ = false; });
}

bool SimulatedAdClient::isRewardedVideoAvailable() const {
    return initialised_ && setting("ads_network") && setting("ads_rewarded_available");
}

void SimulatedAdClient::showRewardedVideo() {
    ++counts_.rewardedShows;
    if (!isRewardedVideoAvailable()) {
        queue(AdEvent::RewardedVideoAdShowFailed, withError(509, "no rewarded video"), 0);
        return;
    }
    queue(AdEvent::RewardedVideoAdOpened, {}, 0);
    queue(AdEvent::RewardedVideoAdStarted, {}, 0);
    double len = seconds("ads_close_seconds");
    queue(AdEvent::RewardedVideoAdEnded, {}, len);
    queue(AdEvent::RewardedVideoAdRewarded, withReward("coins", 10), len);
    queue(AdEvent::RewardedVideoAdClosed, {}, len);
}

bool SimulatedAdClient::isOfferwallAvailable() const {
    return initialised_ && setting("ads_network") && setting("ads_offerwall_available");
}

void SimulatedAdClient::showOfferwall() {
    ++counts_.offerwallShows;
    if (!isOfferwallAvailable()) {
        queue(AdEvent::OfferwallShowFailed, withError(509, "no offerwall"), 0);
        return;
    }
    queue(AdEvent::OfferwallOpened, {}, 0);
    queue(AdEvent::OfferwallAdCredited, withCredits("5", "5"), 1);
    queue(AdEvent::OfferwallClosed, {}, seconds("ads_close_seconds"));
}

void SimulatedAdClient::loadBanner(BannerSize, BannerPosition) {
    ++counts_.bannerLoads;
    if (!initialised_) return;
    if (!setting("ads_network"))
        queue(AdEvent::BannerAdLoadFailed, withError(520, "no network"), 0.2);
    else
        queue(AdEvent::BannerAdLoaded, {}, 1.0, [this] { bannerShown_ = true; });
}

void SimulatedAdClient::destroyBanner() {
    ++counts_.bannerDestroys;
    bannerShown_ = false;
}

void SimulatedAdClient::onApplicationPause(bool paused) { pauses_.push_back(paused); }

void SimulatedAdClient::deliverEvents() {
    if (queue_.empty()) return;
    const double t = now() + 1e-9;
    std::vector<Pending> due;
    auto split = std::stable_partition(queue_.begin(), queue_.end(), [t](const Pending& p) { return p.due > t; });
    due.assign(std::make_move_iterator(split), std::make_move_iterator(queue_.end()));
    queue_.erase(split, queue_.end());
    std::stable_sort(due.begin(), due.end(),
                     [](const Pending& a, const Pending& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& p : due) {
        if (p.before) p.before();
        auto it = handlers_.find(p.event);
        if (it != handlers_.end() && it->second) it->second(p.data);
    }
}

AdMediationClient& Engine::ads() { return system<SimulatedAdClient>(); }

void registerAdSettings(Registry& r) {
    r.setting("ads_network", true, "simulated ad client: false = no network, every load fails");
    r.setting("ads_fill", true, "simulated ad client: false = no fill, every load fails");
    r.setting("ads_fill_seconds", 3.0, "simulated ad client: seconds from a load request to a ready interstitial");
    r.setting("ads_show_fails", false, "simulated ad client: every show fails");
    r.setting("ads_close_seconds", 5.0, "simulated ad client: seconds an ad stays on screen");
    r.setting("ads_rewarded_available", false, "simulated ad client: a rewarded video can be shown");
    r.setting("ads_offerwall_available", false, "simulated ad client: the offerwall can be shown");
}

}  // namespace qv
