// The simulated ad-mediation client: interstitials, rewarded videos, offerwall, banners.
#include "services/AdMediation.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Registry.h"
#include "services/BannerAdNetwork.h"
#include "services/ZoneAdNetwork.h"

namespace qv {

SimulatedAdClient::SimulatedAdClient(Engine& e) : engine_(e), events_(e.clock()) {}

// The table is indexed by the enum's value, so its order must match AdEvent entry for entry:
// InterstitialAdReady has value 21 and gives "InterstitialAdReadyEvent". A new event needs an
// entry in both places and a higher kAdEventCount; a table left short would hold null pointers at
// its end.
const char* adEventName(AdEvent e) {
    static const char* const names[kAdEventCount] = {"RewardedVideoAdOpenedEvent",
                                                     "RewardedVideoAdClosedEvent",
                                                     "RewardedVideoAvailabilityChangedEvent",
                                                     "RewardedVideoAdStartedEvent",
                                                     "RewardedVideoAdEndedEvent",
                                                     "RewardedVideoAdRewardedEvent",
                                                     "RewardedVideoAdShowFailedEvent",
                                                     "RewardedVideoAdClickedEvent",
                                                     "RewardedVideoAdOpenedDemandOnlyEvent",
                                                     "RewardedVideoAdClosedDemandOnlyEvent",
                                                     "RewardedVideoAdLoadedDemandOnlyEvent",
                                                     "RewardedVideoAdRewardedDemandOnlyEvent",
                                                     "RewardedVideoAdShowFailedDemandOnlyEvent",
                                                     "RewardedVideoAdClickedDemandOnlyEvent",
                                                     "RewardedVideoAdLoadFailedDemandOnlyEvent",
                                                     "OfferwallClosedEvent",
                                                     "OfferwallOpenedEvent",
                                                     "OfferwallShowFailedEvent",
                                                     "OfferwallAdCreditedEvent",
                                                     "GetOfferwallCreditsFailedEvent",
                                                     "OfferwallAvailableEvent",
                                                     "InterstitialAdReadyEvent",
                                                     "InterstitialAdLoadFailedEvent",
                                                     "InterstitialAdShowSucceededEvent",
                                                     "InterstitialAdShowFailedEvent",
                                                     "InterstitialAdClickedEvent",
                                                     "InterstitialAdOpenedEvent",
                                                     "InterstitialAdClosedEvent",
                                                     "InterstitialAdReadyDemandOnlyEvent",
                                                     "InterstitialAdLoadFailedDemandOnlyEvent",
                                                     "InterstitialAdShowFailedDemandOnlyEvent",
                                                     "InterstitialAdClickedDemandOnlyEvent",
                                                     "InterstitialAdOpenedDemandOnlyEvent",
                                                     "InterstitialAdClosedDemandOnlyEvent",
                                                     "BannerAdLoadedEvent",
                                                     "BannerAdLoadFailedEvent",
                                                     "BannerAdClickedEvent",
                                                     "BannerAdScreenPresentedEvent",
                                                     "BannerAdScreenDismissedEvent",
                                                     "BannerAdLeftApplicationEvent",
                                                     "ImpressionSuccessEvent"};
    int i = static_cast<int>(e);
    return i >= 0 && i < kAdEventCount ? names[i] : "UnknownEvent";
}

namespace {
AdEventData withError(int code, const char* what) {
    AdEventData d;
    d.error = {code, what};
    return d;
}
AdEventData withFlag(bool flag) {
    AdEventData d;
    d.flag = flag;
    return d;
}
// For "banner" the text is "impression: banner" and the raw data {"adUnit":"banner"}. The name
// goes into the JSON unescaped, so it must hold no quotes or backslashes.
AdEventData withImpression(const char* adUnit) {
    AdEventData d;
    d.impression = {std::string("impression: ") + adUnit, std::string("{\"adUnit\":\"") + adUnit + "\"}"};
    return d;
}
AdEventData withReward(const char* name, int amount) {
    AdEventData d;
    d.placement = {name, amount};
    return d;
}
AdEventData withCredits(int credits, int total) {
    AdEventData d;
    d.credits = {{"credits", std::to_string(credits)}, {"totalCredits", std::to_string(total)}};
    return d;
}
}  // namespace

// Returns a reference to the cached settings, which a later call may refill after a setting
// changes. Code that needs a value from one moment must copy it.
const SimulatedAdClient::Config& SimulatedAdClient::config() const {
    const Settings& s = engine_.settings();
    // configRead_ forces the first read even if the settings' version is still 0, the starting
    // value of configVersion_.
    if (configVersion_ != s.version() || !configRead_) {
        // Filled by position, so the order here must follow the fields of Config.
        config_ = {s.getBool("ads_network"),
                   s.getBool("ads_fill"),
                   s.getDouble("ads_fill_seconds"),
                   s.getBool("ads_show_fails"),
                   s.getDouble("ads_close_seconds"),
                   s.getBool("ads_rewarded_available"),
                   s.getBool("ads_offerwall_available")};
        configVersion_ = s.version();
        configRead_ = true;
    }
    return config_;
}

// A second handler for the same event replaces the first, but registered_ gets an entry for each
// call, repeats included.
void SimulatedAdClient::setHandler(AdEvent e, Handler h) {
    registered_.push_back(e);
    handlers_[e] = std::move(h);
}

void SimulatedAdClient::validateIntegration() { engine_.log().engine("ad client: integration is valid"); }

void SimulatedAdClient::init(const std::string& appKey) {
    ++counts_.inits;
    appKey_ = appKey;
    initialised_ = true;
}

// Queues the step for deliverEvents to run. Even a delay of 0 goes through the queue, so a show or
// load call returns before its events reach the game's handlers.
void SimulatedAdClient::after(double seconds, std::function<void()> fire) { events_.after(seconds, std::move(fire)); }

// Runs the handler at once on the caller's stack. An event with no handler, or with an empty one,
// is dropped.
void SimulatedAdClient::emit(AdEvent e, const AdEventData& d) {
    auto it = handlers_.find(e);
    if (it == handlers_.end() || !it->second) return;
    try {
        it->second(d);
    } catch (const std::exception& ex) {  // a faulty handler must not take the frame down
        engine_.log().error(std::string("ad client: handler of ") + adEventName(e) + " failed: " + ex.what());
    }
}

// Emits only the event: raising InterstitialAdReady, for example, does not make an interstitial
// ready.
void SimulatedAdClient::raise(AdEvent e, AdEventData d, double afterSeconds) {
    after(afterSeconds, [this, e, d = std::move(d)] { emit(e, d); });
}

// At most one interstitial is loading or ready at a time. Calls made before init, during a load or
// with an ad already waiting are still counted but raise no event.
void SimulatedAdClient::loadInterstitial() {
    ++counts_.interstitialLoads;
    if (!initialised_ || ready_ || loading_) return;  // a real client ignores these
    loading_ = true;
    // Makes the step that ends a load in failure. loading_ is cleared before the event goes out,
    // so a handler may ask for a new load straight away.
    auto fail = [this](int code, const char* what) {
        return [this, code, what] {
            loading_ = false;
            emit(AdEvent::InterstitialAdLoadFailed, withError(code, what));
        };
    };
    if (!config().network) {
        after(0.2, fail(kNoNetwork, "no network"));
    } else if (!config().fill) {
        after(0.5, fail(kNoFill, "no fill"));
    } else {
        // The delay is fixed when the load is asked for, but the network is checked again when it
        // runs out. With ads_fill_seconds at 3, a network switched off at second 2 gives "no
        // network" at second 3. The fill setting is not checked again.
        after(config().fillSeconds, [this, lost = fail(kNoNetwork, "no network")] {
            if (!config().network) return lost();  // the connection went while the ad was loading
            loading_ = false;
            ready_ = true;
            emit(AdEvent::InterstitialAdReady);
        });
    }
}

void SimulatedAdClient::showInterstitial() {
    ++counts_.interstitialShows;
    // Only one interstitial shows at a time. A show that is turned down here leaves ready_ alone,
    // so an ad loaded while another is on screen can still be shown later.
    if (!ready_ || showing_) {
        after(0, [this] { emit(AdEvent::InterstitialAdShowFailed, withError(kNothingToShow, "no ad to show")); });
        return;
    }
    // Cleared before the failure check too, so a failed show also uses the ad up and the game has
    // to load another.
    ready_ = false;  // a shown ad is used up
    if (config().showFails) {
        after(0, [this] { emit(AdEvent::InterstitialAdShowFailed, withError(kShowFailed, "show failed")); });
        return;
    }
    showing_ = true;
    after(0, [this] {
        emit(AdEvent::InterstitialAdOpened);
        emit(AdEvent::InterstitialAdShowSucceeded);
        emit(AdEvent::ImpressionSuccess, withImpression("interstitial"));
        coverApp();
    });
    // opened() runs here, as the closure is made, and not when the close fires. The ad is
    // therefore already in open_ when the step queued above calls coverApp. The id ties this timed
    // close to this one show.
    after(config().closeSeconds, [this, id = opened(AdOnScreen::interstitial)] {
        // False when closeNow has already taken the ad off; without this check the game would get
        // a second close event.
        if (!endOpen(id)) return;
        showing_ = false;
        uncoverApp();
        emit(AdEvent::InterstitialAdClosed);
    });
}

// Worked out from the settings on each call; unlike an interstitial, a rewarded video needs no
// load first and is not used up by a show.
bool SimulatedAdClient::isRewardedVideoAvailable() const {
    return initialised_ && config().network && config().rewarded;
}

void SimulatedAdClient::showRewardedVideo() {
    ++counts_.rewardedShows;
    if (!isRewardedVideoAvailable()) {
        after(0, [this] { emit(AdEvent::RewardedVideoAdShowFailed, withError(kNothingToShow, "no rewarded video")); });
        return;
    }
    after(0, [this] {
        emit(AdEvent::RewardedVideoAdOpened);
        emit(AdEvent::RewardedVideoAdStarted);
        emit(AdEvent::ImpressionSuccess, withImpression("rewarded_video"));
        coverApp();
    });
    // The game hears ended, then rewarded, then closed, so the reward is known by the time the
    // close arrives. These events come only from the timed end; closeNow sends the close alone.
    after(config().closeSeconds, [this, id = opened(AdOnScreen::rewardedVideo)] {
        if (!endOpen(id)) return;
        uncoverApp();
        emit(AdEvent::RewardedVideoAdEnded);
        emit(AdEvent::RewardedVideoAdRewarded, withReward("coins", 10));
        emit(AdEvent::RewardedVideoAdClosed);
    });
}

bool SimulatedAdClient::isOfferwallAvailable() const { return initialised_ && config().network && config().offerwall; }

void SimulatedAdClient::showOfferwall() {
    ++counts_.offerwallShows;
    if (!isOfferwallAvailable()) {
        after(0, [this] { emit(AdEvent::OfferwallShowFailed, withError(kNothingToShow, "no offerwall")); });
        return;
    }
    after(0, [this] {
        emit(AdEvent::OfferwallOpened);
        coverApp();
    });
    // The credit has its own timer and does not depend on the ad's id. The total grows over the
    // client's lifetime: 5 after the first credit, 10 after the second.
    after(1, [this] {
        totalCredits_ += 5;
        emit(AdEvent::OfferwallAdCredited, withCredits(5, totalCredits_));
    });
    after(config().closeSeconds, [this, id = opened(AdOnScreen::offerwall)] {
        if (!endOpen(id)) return;
        uncoverApp();
        emit(AdEvent::OfferwallClosed);
    });
}

// Ids count up from 1 and are shared by the three kinds of full-screen ad, so a late timer cannot
// mistake a newer ad for its own. The newest ad sits at the back of open_, where onScreen looks.
std::uint64_t SimulatedAdClient::opened(AdOnScreen kind) {
    open_.push_back({++shows_, kind});
    return shows_;
}

// Gives true once per id, to the caller that takes the ad off. Callers do this before uncoverApp,
// which looks at what is still open.
bool SimulatedAdClient::endOpen(std::uint64_t id) {
    auto it = std::find_if(open_.begin(), open_.end(), [id](const OpenAd& a) { return a.id == id; });
    if (it == open_.end()) return false;
    open_.erase(it);
    return true;
}

// Closes every open ad, not just the one on top. With nothing open it notes no input and queues no
// event.
void SimulatedAdClient::closeNow() {
    if (!open_.empty()) engine_.noteInput({InputEvent::AdClose{}});
    for (const OpenAd& ad : open_) {
        if (ad.kind == AdOnScreen::interstitial) {
            showing_ = false;
            // Queued, not run here: by the time it runs, open_ has been cleared below, so
            // uncoverApp finds nothing left open and lifts the cover before the close event.
            after(0, [this] {
                uncoverApp();
                emit(AdEvent::InterstitialAdClosed);
            });
        } else if (ad.kind == AdOnScreen::rewardedVideo) {
            after(0, [this] {
                uncoverApp();
                emit(AdEvent::RewardedVideoAdClosed);
            });
        } else {
            after(0, [this] {
                uncoverApp();
                emit(AdEvent::OfferwallClosed);
            });
        }
    }
    // Emptying the list also disarms the timed closes still queued, since endOpen no longer finds
    // their ids.
    open_.clear();
}

// A call before init is only counted. After init the size and position are kept even if the load
// then fails, and the outcome is chosen from the settings at the time of the call.
void SimulatedAdClient::loadBanner(BannerSize size, BannerPosition position) {
    ++counts_.bannerLoads;
    if (!initialised_) return;
    bannerSize_ = size;
    bannerPosition_ = position;
    if (!config().network)
        after(0.2, [this] { emit(AdEvent::BannerAdLoadFailed, withError(kNoNetwork, "no network")); });
    else if (!config().fill) after(0.5, [this] { emit(AdEvent::BannerAdLoadFailed, withError(kNoFill, "no fill")); });
    else
        after(1.0, [this] {
            bannerShown_ = true;
            emit(AdEvent::BannerAdLoaded);
            emit(AdEvent::ImpressionSuccess, withImpression("banner"));
        });
}

void SimulatedAdClient::destroyBanner() {
    ++counts_.bannerDestroys;
    bannerShown_ = false;
}

// Keeps each notice in order for pauseNotices; the latest one decides whether deliverEvents holds
// events back.
void SimulatedAdClient::onApplicationPause(bool paused) {
    pauses_.push_back(paused);
    paused_ = paused;
}

void SimulatedAdClient::announceAvailability() {
    // Speaks only when the value differs from the last one told. As announced starts at -1, the
    // first call after init reports even "not available": false is told once as 0, later calls
    // stay silent, and a change to true is told as 1.
    auto tell = [this](int& announced, bool now, AdEvent e) {
        if (announced == static_cast<int>(now)) return;
        announced = static_cast<int>(now);
        emit(e, withFlag(now));
    };
    tell(announcedRewarded_, isRewardedVideoAvailable(), AdEvent::RewardedVideoAvailabilityChanged);
    tell(announcedOfferwall_, isOfferwallAvailable(), AdEvent::OfferwallAvailable);
}

// A full-screen ad takes the app's focus as it opens, as on a phone: the app is paused and its frames stop until the
// ad has gone, and the app is back before the close event reaches it.
void SimulatedAdClient::coverApp() {
    // The list is empty here if the player closed the ad before its open events ran; covering the
    // app then would leave it paused with no ad on screen.
    if (!open_.empty()) engine_.setCovered(true);
}

void SimulatedAdClient::uncoverApp() {
    // With two ads open, the first to end leaves the app covered and the last one lifts the cover.
    if (open_.empty()) engine_.setCovered(false);
}

// Runs the steps whose time has come, after telling any change of availability, so a handler in
// this batch has already heard the current state. Before init availability is not told, but queued
// events, such as a refused show, still go out.
void SimulatedAdClient::deliverEvents() {
    // While its own ad covers the app the client's events go on: the ad's close among them.
    if (paused_ && !engine_.covered()) return;
    if (initialised_) announceAvailability();
    events_.deliverDue();
}

// The system is asked for by its concrete type, so the game's interface and code that uses
// SimulatedAdClient directly share one client in an engine.
AdMediationClient& AdMediationClient::of(Engine& e) { return e.system<SimulatedAdClient>(); }

// The keys must match those read in config(). With the defaults, an interstitial asked for at
// second 0 is ready at second 3 and, if shown then, closes at second 8.
void registerAdSettings(Registry& r) {
    r.setting("ads_network", true, "simulated ad client: false = no network, every load fails");
    r.setting("ads_fill", true, "simulated ad client: false = no fill, every load fails");
    // Checked by notNegativeSeconds, as is the closing time, because both are used as delays from
    // now.
    r.setting("ads_fill_seconds", 3.0, "simulated ad client: seconds from a load request to a ready interstitial",
              notNegativeSeconds);
    r.setting("ads_show_fails", false, "simulated ad client: every show fails");
    r.setting("ads_close_seconds", 5.0, "simulated ad client: seconds an ad stays on screen", notNegativeSeconds);
    r.setting("ads_rewarded_available", false, "simulated ad client: a rewarded video can be shown");
    r.setting("ads_offerwall_available", false, "simulated ad client: the offerwall can be shown");
    registerZoneAdSettings(r);
    registerBannerAdSettings(r);
}

}  // namespace qv
