// The simulated ad-mediation client: interstitials, rewarded videos, offerwall, banners.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/System.h"
#include "services/TimedEvents.h"

namespace qv {

class Engine;
class Registry;

// The ad-mediation client's 41 events, in the order the game registers its handlers.
enum class AdEvent {
    RewardedVideoAdOpened,
    RewardedVideoAdClosed,
    RewardedVideoAvailabilityChanged,
    RewardedVideoAdStarted,
    RewardedVideoAdEnded,
    RewardedVideoAdRewarded,
    RewardedVideoAdShowFailed,
    RewardedVideoAdClicked,
    RewardedVideoAdOpenedDemandOnly,
    RewardedVideoAdClosedDemandOnly,
    RewardedVideoAdLoadedDemandOnly,
    RewardedVideoAdRewardedDemandOnly,
    RewardedVideoAdShowFailedDemandOnly,
    RewardedVideoAdClickedDemandOnly,
    RewardedVideoAdLoadFailedDemandOnly,
    OfferwallClosed,
    OfferwallOpened,
    OfferwallShowFailed,
    OfferwallAdCredited,
    GetOfferwallCreditsFailed,
    OfferwallAvailable,
    InterstitialAdReady,
    InterstitialAdLoadFailed,
    InterstitialAdShowSucceeded,
    InterstitialAdShowFailed,
    InterstitialAdClicked,
    InterstitialAdOpened,
    InterstitialAdClosed,
    InterstitialAdReadyDemandOnly,
    InterstitialAdLoadFailedDemandOnly,
    InterstitialAdShowFailedDemandOnly,
    InterstitialAdClickedDemandOnly,
    InterstitialAdOpenedDemandOnly,
    InterstitialAdClosedDemandOnly,
    BannerAdLoaded,
    BannerAdLoadFailed,
    BannerAdClicked,
    BannerAdScreenPresented,
    BannerAdScreenDismissed,
    BannerAdLeftApplication,
    ImpressionSuccess,
};
constexpr int kAdEventCount = 41;
const char* adEventName(AdEvent);  // e.g. "InterstitialAdOpenedEvent"

struct AdError {
    int code = 0;
    std::string description;
};
struct AdPlacement {
    std::string rewardName;
    int rewardAmount = 0;
};
struct AdImpression {
    std::string text;     // its text form
    std::string rawData;  // its raw data text
};

// What an event carries; only the members its kind uses are set.
struct AdEventData {
    bool flag = false;  // availability
    AdPlacement placement;
    AdError error;
    std::string instanceId;
    std::map<std::string, std::string> credits;  // "credits", "totalCredits"
    AdImpression impression;
};

enum class BannerSize { standard, large, rectangle, smart };
enum class AdOnScreen { none, interstitial, rewardedVideo, offerwall };
enum class BannerPosition { top, bottom };

class AdMediationClient {
public:
    using Handler = std::function<void(const AdEventData&)>;
    virtual ~AdMediationClient() = default;
    static AdMediationClient& of(Engine& e);  // the engine's (simulated) client

    virtual void setHandler(AdEvent, Handler) = 0;
    virtual void validateIntegration() = 0;
    virtual std::string engineVersion() const = 0;
    virtual void init(const std::string& appKey) = 0;
    virtual void loadInterstitial() = 0;
    virtual bool isInterstitialReady() const = 0;
    virtual void showInterstitial() = 0;
    virtual bool isRewardedVideoAvailable() const = 0;
    virtual void showRewardedVideo() = 0;
    virtual bool isOfferwallAvailable() const = 0;
    virtual void showOfferwall() = 0;
    virtual void loadBanner(BannerSize, BannerPosition) = 0;
    virtual void destroyBanner() = 0;
    virtual void onApplicationPause(bool paused) = 0;
};

// The client this machine runs on. It behaves like a real one, from settings read at every step (so a play
// script's "set" changes it mid-run), in real time, and raises its events between frames on the main thread:
//   ads_network (true)          false: loads fail with "no network" (also a load still under way when it fills)
//   ads_fill (true)             false: loads fail with "no fill"
//   ads_fill_seconds (3)        a load fills this long after it was asked for
//   ads_show_fails (false)      a show fails instead of opening
//   ads_close_seconds (5)       a shown ad closes this long after it opened
//   ads_rewarded_available, ads_offerwall_available (false)   announced by availability events when they change
// Nothing is ready or available before init. While the app is paused, events wait for the resume. A shown
// interstitial, rewarded video or offerwall covers the app from its open events to its close (Engine::setCovered):
// the app is paused and its frames stop meanwhile.
class SimulatedAdClient : public System, public AdMediationClient {
public:
    explicit SimulatedAdClient(Engine& e);

    void setHandler(AdEvent, Handler) override;
    void validateIntegration() override;
    std::string engineVersion() const override { return "simulated 1.0"; }
    void init(const std::string& appKey) override;
    void loadInterstitial() override;
    bool isInterstitialReady() const override { return ready_; }
    void showInterstitial() override;
    bool isRewardedVideoAvailable() const override;
    void showRewardedVideo() override;
    bool isOfferwallAvailable() const override;
    void showOfferwall() override;
    void loadBanner(BannerSize, BannerPosition) override;
    void destroyBanner() override;
    void onApplicationPause(bool paused) override;

    void deliverEvents() override;

    // Error codes of the simulated client.
    static constexpr int kNoNetwork = 1001, kNoFill = 1002, kShowFailed = 1003, kNothingToShow = 1004;

    // For tests and tools: what the game asked of the client.
    struct Counts {
        int inits = 0, interstitialLoads = 0, interstitialShows = 0, bannerLoads = 0, bannerDestroys = 0,
            rewardedShows = 0, offerwallShows = 0;
    };
    const Counts& counts() const { return counts_; }
    const std::string& appKey() const { return appKey_; }
    bool initialised() const { return initialised_; }
    bool bannerShown() const { return bannerShown_; }
    BannerSize bannerSize() const { return bannerSize_; }
    BannerPosition bannerPosition() const { return bannerPosition_; }
    const std::vector<bool>& pauseNotices() const { return pauses_; }
    const std::vector<AdEvent>& registrationOrder() const { return registered_; }
    // The ad covering the game (the latest still open), which the window draws with a close button.
    AdOnScreen onScreen() const { return open_.empty() ? AdOnScreen::none : open_.back().kind; }
    // The player closes what is open: the close events come with the next batch, the timed ends no longer do. A
    // rewarded video closed early gives no reward.
    void closeNow();
    // Raises an event as if the client had (delivered with the next batch).
    void raise(AdEvent e, AdEventData d = {}, double afterSeconds = 0);

private:
    // The ads_* settings, read again only after a setting changes (the client asks for them every frame).
    struct Config {
        bool network, fill;
        double fillSeconds;
        bool showFails;
        double closeSeconds;
        bool rewarded, offerwall;
    };
    const Config& config() const;
    void after(double seconds, std::function<void()> fire);
    void emit(AdEvent e, const AdEventData& d = {});
    void announceAvailability();
    std::uint64_t opened(AdOnScreen kind);
    bool endOpen(std::uint64_t id);  // false when the player closed it already
    void coverApp();
    void uncoverApp();

    Engine& engine_;
    std::map<AdEvent, Handler> handlers_;
    std::vector<AdEvent> registered_;
    TimedEvents events_;  // each changes the client's state and raises its event(s)
    Counts counts_;
    std::string appKey_;
    bool initialised_ = false;
    bool loading_ = false;
    bool ready_ = false;
    bool showing_ = false;
    struct OpenAd {
        std::uint64_t id;
        AdOnScreen kind;
    };
    std::vector<OpenAd> open_;
    std::uint64_t shows_ = 0;
    bool bannerShown_ = false;
    BannerSize bannerSize_ = BannerSize::standard;
    BannerPosition bannerPosition_ = BannerPosition::bottom;
    bool paused_ = false;
    int totalCredits_ = 0;
    int announcedRewarded_ = -1, announcedOfferwall_ = -1;  // last availability told: -1 none yet, 0, 1
    std::vector<bool> pauses_;
    mutable Config config_{};
    mutable std::uint64_t configVersion_ = 0;
    mutable bool configRead_ = false;
};

// The ad client settings, with those of the zone and banner networks.
void registerAdSettings(Registry&);

}  // namespace qv
