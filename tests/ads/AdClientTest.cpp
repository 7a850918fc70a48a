// The simulated ad-mediation client: nothing before init, loads that fill or fail, shows that open and close,
// events between frames in real time, behaviour that follows the settings mid-run, pauses that hold events.
#include "scene/SceneManager.h"
#include "services/AdMediation.h"

#include "replay/PlayScript.h"
#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// Drives the simulated ad client through a test engine and compares the events its handlers
// receive with the expected ones. The AdClient fixture hangs a recording handler on the event
// types; calls on the client queue events, a later frame delivers them, and seen keeps them in
// arrival order. Tests steer fills, failures and availability through the engine's settings, and
// clear seen between phases so that a comparison covers one phase. One test does without the
// fixture, because it needs a scene with a probe to check where in the frame delivery falls.
struct Seen {
    AdEvent event;
    double at;  // real time of the frame that delivered it
    AdEventData data;
};

class AdClient : public ::testing::Test {
protected:
    // Declared first: members are initialised in declaration order, and e and client refer into
    // this engine.
    TestEngine t{probeRegistry()};
    Engine& e = *t;
    SimulatedAdClient& client = e.system<SimulatedAdClient>();
    std::vector<Seen> seen;

    void SetUp() override {
        SceneManager::of(e).loadSceneText(R"({"objects":[]})", "empty");
        for (int i = 0; i < kAdEventCount; ++i) {
            auto ev = static_cast<AdEvent>(i);
            // ev is captured by copy because the loop's variable is gone by the time the handler
            // runs. The clock is read inside the handler, so the time is that of delivery and not
            // of the request.
            client.setHandler(ev, [this, ev](const AdEventData& d) { seen.push_back({ev, e.clock().realTime(), d}); });
        }
    }
    void set(const std::string& key, nlohmann::json v) { e.settings().set(key, v); }
    void runFor(double s) { e.runFor(s); }
    std::vector<AdEvent> events() const {
        std::vector<AdEvent> out;
        for (auto& s : seen) out.push_back(s.event);
        return out;
    }
    // Gives the first match in arrival order, or null. The pointer refers into seen, so it must
    // not be used after a clear or after more events arrive.
    const Seen* find(AdEvent ev) const {
        for (auto& s : seen)
            if (s.event == ev) return &s;
        return nullptr;
    }
    // Init, then forget the availability announcements that come with it.
    void initQuietly() {
        // The announcements wait for a frame, so clearing before that frame would leave them among
        // the test's own events.
        client.init("a7d03e5b");
        e.frame();
        seen.clear();
    }
};

// Both availability settings are on from the start, so the false answers below come from the lack
// of init alone.
TEST_F(AdClient, NothingIsReadyOrAvailableBeforeInit) {
    set("ads_rewarded_available", true);
    set("ads_offerwall_available", true);
    client.loadInterstitial();
    client.loadBanner(BannerSize::standard, BannerPosition::top);
    runFor(5);
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(client.isInterstitialReady());
    EXPECT_FALSE(client.isRewardedVideoAvailable());
    EXPECT_FALSE(client.isOfferwallAvailable());
    client.init("a7d03e5b");
    // The query answers at once after init, while the matching events wait for the next frame.
    EXPECT_TRUE(client.isRewardedVideoAvailable());
    e.frame();  // init announces what can be shown
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::RewardedVideoAvailabilityChanged, AdEvent::OfferwallAvailable}));
    EXPECT_TRUE(seen[0].data.flag);
}

// One row of the load table: the settings in force at the request, then the expected event, delay,
// error code and readiness. A fill expects code 0.
struct LoadCase {
    const char* name;
    bool network, fill;
    AdEvent event;
    double after;  // seconds from the request to the event
    int code;
    bool ready;
};

TEST_F(AdClient, ALoadFillsAfterItsDelayOrFailsWithAnErrorRecord) {
    initQuietly();
    set("ads_fill_seconds", 2.5);
    // Only the fill takes its delay from ads_fill_seconds; the two failures have shorter delays of
    // their own, 0.2 s and 0.5 s, whatever that setting says.
    for (LoadCase c : {LoadCase{"fill", true, true, AdEvent::InterstitialAdReady, 2.5, 0, true},
                       LoadCase{"no network", false, true, AdEvent::InterstitialAdLoadFailed, 0.2,
                                SimulatedAdClient::kNoNetwork, false},
                       LoadCase{"no fill", true, false, AdEvent::InterstitialAdLoadFailed, 0.5,
                                SimulatedAdClient::kNoFill, false}}) {
        SCOPED_TRACE(c.name);
        if (client.isInterstitialReady()) {  // use the last one up
            client.showInterstitial();
            // Six seconds outlast the 5 s an interstitial stays open, so its close event arrives
            // before seen is cleared.
            runFor(6);
        }
        set("ads_network", c.network);
        set("ads_fill", c.fill);
        seen.clear();
        double asked = e.clock().realTime();
        client.loadInterstitial();
        client.loadInterstitial();  // while one is loading, another request is ignored
        runFor(c.after);            // the frames before the due time
        EXPECT_TRUE(seen.empty());
        EXPECT_FALSE(client.isInterstitialReady());
        // The first frame after a request still has the request's own time. At 1/60 s a frame, 2.5
        // s is 150 frames, the last at 149/60 s; this further frame is the one at 2.5 s.
        e.frame();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].event, c.event);
        EXPECT_NEAR(seen[0].at - asked, c.after, 1e-9);
        EXPECT_EQ(seen[0].data.error.code, c.code);
        EXPECT_EQ(client.isInterstitialReady(), c.ready);
    }
}

TEST_F(AdClient, AShownInterstitialOpensShowsAndClosesLaterAndIsUsedUp) {
    initQuietly();
    set("ads_fill_seconds", 0.0);
    client.loadInterstitial();
    e.frame();
    ASSERT_TRUE(client.isInterstitialReady());
    seen.clear();
    double shown = e.clock().realTime();
    client.showInterstitial();
    // Readiness drops with the call itself, before the opening event is delivered.
    EXPECT_FALSE(client.isInterstitialReady());
    EXPECT_TRUE(seen.empty());  // nothing arrives outside the frame's delivery step
    client.showInterstitial();  // nothing left to show
    // The extra 1/60 s runs the frame that stands exactly 5 s after the show, which delivers the
    // close.
    runFor(5 + 1.0 / 60);
    // The failure of the second show comes fourth: it was queued after the first show's three
    // immediate events, and the close is due only 5 s later.
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::InterstitialAdOpened, AdEvent::InterstitialAdShowSucceeded,
                                              AdEvent::ImpressionSuccess, AdEvent::InterstitialAdShowFailed,
                                              AdEvent::InterstitialAdClosed}));
    EXPECT_EQ(find(AdEvent::InterstitialAdShowFailed)->data.error.code, SimulatedAdClient::kNothingToShow);
    EXPECT_NEAR(find(AdEvent::InterstitialAdOpened)->at, shown, 1e-9);
    EXPECT_NEAR(find(AdEvent::InterstitialAdClosed)->at - shown, 5.0, 1e-9);
    EXPECT_FALSE(find(AdEvent::ImpressionSuccess)->data.impression.rawData.empty());

    set("ads_show_fails", true);
    client.loadInterstitial();
    e.frame();
    seen.clear();
    client.showInterstitial();
    // Long enough for a close to arrive, so the single event below shows that a failed show
    // neither opens nor closes. It still uses up the loaded ad.
    runFor(6);
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::InterstitialAdShowFailed}));
    EXPECT_EQ(seen[0].data.error.code, SimulatedAdClient::kShowFailed);
    EXPECT_FALSE(client.isInterstitialReady());
}

TEST(AdClientDelivery, EventsArriveAfterTheFrameStepsAndTheResumeStep) {
    TestEngine pt{probeRegistry()};
    Engine& pe = *pt;
    SceneManager::of(pe).loadSceneText(R"({"objects":[{"name":"P","components":[{"type":"Probe","logFrames":true}]}]})",
                                       "probe");
    pe.frame();
    auto& journal = Probe::journal();
    auto& c = pe.system<SimulatedAdClient>();
    c.setHandler(AdEvent::BannerAdClicked, [&](const AdEventData&) { journal.push_back("event"); });
    Probe& p = *pe.find("P")->get<Probe>();
    // A wait of 0 s still resumes only in the next frame, which puts the resume step into the
    // journal.
    p.StartSequence(&Probe::WaitThenNote, 0.0, std::string("resumed"));
    c.raise(AdEvent::BannerAdClicked);
    // Drops what the first frame logged. The event was raised before the next frame, yet must come
    // last in its journal.
    journal.clear();
    pe.frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"P.frame", "P.resumed", "event"}));
}

TEST_F(AdClient, GoingOfflineMidRunFromAPlayScriptFailsLaterLoads) {
    initQuietly();
    auto script = PlayScript::parse(R"({"at":10,"set":"ads_network","value":false})", e.settings());
    e.setBeforeFrame([&] { script.runDue(e, e.clock().realTime()); });
    // initQuietly has already run a frame, so the time spent is subtracted to make the request
    // fall at 5 s.
    runFor(5 - e.clock().realTime());
    client.loadInterstitial();  // at 5 s: fills at 8 s
    // Ends at 9 s, after the fill at 8 s and before the script turns the network off at 10 s.
    runFor(4);
    EXPECT_TRUE(client.isInterstitialReady());
    client.showInterstitial();
    runFor(2);  // 11 s: offline since 10 s
    client.loadInterstitial();
    runFor(1);
    const Seen* failed = find(AdEvent::InterstitialAdLoadFailed);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->data.error.code, SimulatedAdClient::kNoNetwork);
    EXPECT_FALSE(client.isInterstitialReady());
}

// The request is made online, so its failure shows that the network counts when the load falls
// due. With a 3 s fill that is 2 s after the outage, inside the 2.5 s run below.
TEST_F(AdClient, ALoadUnderWayWhenTheNetworkGoesFailsWhenItWouldHaveFilled) {
    initQuietly();
    client.loadInterstitial();
    runFor(1);
    set("ads_network", false);
    runFor(2.5);
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::InterstitialAdLoadFailed}));
    EXPECT_FALSE(client.isInterstitialReady());
    set("ads_network", true);
    client.loadInterstitial();  // no longer loading: a new request is taken
    runFor(3.1);
    EXPECT_TRUE(client.isInterstitialReady());
}

TEST_F(AdClient, RewardedVideoOfferwallAndAvailabilityFollowTheSettings) {
    initQuietly();
    client.showRewardedVideo();
    e.frame();
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::RewardedVideoAdShowFailed}));
    seen.clear();
    set("ads_rewarded_available", true);
    set("ads_offerwall_available", true);
    e.frame();
    // A client that repeated its announcements each frame would add a second pair here.
    e.frame();  // announced once per change
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::RewardedVideoAvailabilityChanged, AdEvent::OfferwallAvailable}));
    seen.clear();
    client.showRewardedVideo();
    runFor(5.1);
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::RewardedVideoAdOpened, AdEvent::RewardedVideoAdStarted,
                                              AdEvent::ImpressionSuccess, AdEvent::RewardedVideoAdEnded,
                                              AdEvent::RewardedVideoAdRewarded, AdEvent::RewardedVideoAdClosed}));
    EXPECT_GT(find(AdEvent::RewardedVideoAdRewarded)->data.placement.rewardAmount, 0);
    seen.clear();
    client.showOfferwall();
    // Two shows are needed to tell a running total from the amount of one credit: 5, then 5 + 5 =
    // 10.
    client.showOfferwall();
    runFor(5.1);
    std::vector<std::string> totals;
    for (auto& s : seen)
        if (s.event == AdEvent::OfferwallAdCredited) totals.push_back(s.data.credits.at("totalCredits"));
    EXPECT_EQ(totals, (std::vector<std::string>{"5", "10"}));  // a running total
    seen.clear();
    set("ads_network", false);
    // Both availability settings are still on; losing the network alone withdraws the video and
    // the offerwall, and both changes are announced.
    e.frame();
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::RewardedVideoAvailabilityChanged, AdEvent::OfferwallAvailable}));
    EXPECT_FALSE(seen[0].data.flag);
}

TEST_F(AdClient, BannerLoadsAtItsPlaceOrFails) {
    initQuietly();
    client.loadBanner(BannerSize::standard, BannerPosition::top);
    runFor(1.1);
    // The impression comes with the load: a banner needs no separate show call.
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::BannerAdLoaded, AdEvent::ImpressionSuccess}));
    EXPECT_TRUE(client.bannerShown());
    EXPECT_EQ(client.bannerPosition(), BannerPosition::top);
    // Without this the first banner would still be up, and the last check could not tell that the
    // second load failed.
    client.destroyBanner();
    EXPECT_FALSE(client.bannerShown());
    seen.clear();
    set("ads_network", false);
    client.loadBanner(BannerSize::standard, BannerPosition::top);
    runFor(1.1);
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::BannerAdLoadFailed}));
    EXPECT_FALSE(client.bannerShown());
}

TEST_F(AdClient, APausedAppGetsItsEventsOnResume) {
    initQuietly();
    client.onApplicationPause(true);
    client.raise(AdEvent::BannerAdClicked);
    // Frames go on running during the pause, so the empty list means the event is held back, not
    // that delivery had no chance to run.
    runFor(2);
    EXPECT_TRUE(seen.empty());
    client.onApplicationPause(false);
    e.frame();
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::BannerAdClicked}));
    EXPECT_EQ(client.pauseNotices(), (std::vector<bool>{true, false}));
}

TEST_F(AdClient, AThrowingHandlerIsLoggedAndTheRestStillArrive) {
    initQuietly();
    // Takes the place of the recording handler for this event, which is why only BannerAdLoaded
    // reaches seen.
    client.setHandler(AdEvent::BannerAdClicked, [](const AdEventData&) { throw std::runtime_error("boom"); });
    client.raise(AdEvent::BannerAdClicked);
    client.raise(AdEvent::BannerAdLoaded);
    // Both events are due in this one frame, so the exception must be caught per handler for the
    // second to arrive.
    e.frame();
    EXPECT_TRUE(e.log().contains("ad client: handler of BannerAdClickedEvent failed: boom", LogLevel::error));
    EXPECT_EQ(events(), (std::vector<AdEvent>{AdEvent::BannerAdLoaded}));
}

}  // namespace
}  // namespace qv::test
