// The ad set-up: handlers, first-frame steps, the interstitial keeper, the banner, placements, the pause notice
// and the splash exit of the interstitial events.
#include "ads/Mediation_ADs.h"
#include "scene/SceneManager.h"

#include "online/Orvellum.h"
#include "replay/PlayScript.h"
#include "support/GameFixture.h"

namespace qv::test {
namespace {

using Lines = std::vector<std::string>;

// Times of the lines whose whole text equals the given one, in log order and at any level. A
// message with details appended, such as an error code, has to be given with them.
std::vector<double> timesOf(const Log& log, const std::string& text) {
    std::vector<double> t;
    for (auto& l : log.lines())
        if (l.text == text) t.push_back(l.time);
    return t;
}

// The size check comes first because the loop indexes both vectors. A failed ASSERT returns from
// this helper only; the calling test goes on. Times are compared with a tolerance because they
// come from adding up or dividing frame lengths.
void expectTimes(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size()) << ::testing::PrintToString(got);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "#" << i;
}

// The whole game on its real scenes.
class Mediation : public GameFixture {};

// Separates the set-up's own request at 1 s from the repeats: loads come at 1, 2, 4 and 6 s, while
// "Try Load Intes" is logged only at 2, 4 and 6 s. The run of 7 s ends before another repeat would
// be due at 8 s.
TEST_F(Mediation, WithoutNetworkItAsksAgainEvery2sShowsNothingAndLeavesTheSplashOnTheFirstFailure) {
    makeEngine({"ads_network=false"});
    startRun();
    std::vector<double> loads;
    double leftSplash = -1;
    int seenLoads = 0;
    for (long i = 0; i < framesFor(7); ++i) {
        engine().frame();
        // Comparing the counter after each frame dates a load by the frame that made it. Two loads
        // within one frame would be recorded as one time.
        if (adClient().counts().interstitialLoads > seenLoads) {
            seenLoads = adClient().counts().interstitialLoads;
            loads.push_back(lastFrame());
        }
        // The negative start value means "still on the splash", so only the first frame that ends
        // in another scene is kept.
        if (leftSplash < 0 && engine().activeSceneName() != "OurSplash") leftSplash = lastFrame();
    }
    expectTimes(loads, {1, 2, 4, 6});
    expectTimes(timesOf(engine().log(), "Try Load Intes"), {2, 4, 6});
    EXPECT_TRUE(logged("Try Load Intes", LogLevel::error));
    EXPECT_NEAR(leftSplash, 1.2, 1e-9);  // the first failure arrives 0.2 s after the 1 s load
    EXPECT_TRUE(logged("Mediation_ADs: InterstitialAdLoadFailedEvent code = 1001 description = no network"));
    const auto& c = adClient().counts();
    // The three counters are summed because none can be negative: a sum of 0 means no ad of these
    // kinds was shown.
    EXPECT_EQ(c.interstitialShows + c.rewardedShows + c.offerwallShows, 0);
    EXPECT_EQ(Orvellum::AdPlaced, 0);
}

// In 10 s the keeper comes round several times, at 2, 4, 6 s and so on. With an interstitial ready
// it must neither log nor load, which leaves the single request at 1 s to account for.
TEST_F(Mediation, AReadyInterstitialLetsTheKeeperPassSilently) {
    makeEngine();
    startRun();
    readyInterstitial();
    // Read after readyInterstitial(), so that a load made while preparing the ad is not taken for
    // one of the game's requests.
    int loads = adClient().counts().interstitialLoads;
    runFor(10);
    EXPECT_FALSE(logged("Try Load Intes"));
    EXPECT_EQ(adClient().counts().interstitialLoads, loads + 1);  // only the 1 s request, which finds one ready
    EXPECT_TRUE(adClient().isInterstitialReady());
}

// Runs once with a banner that loads and once with one that fails. The failing case matters
// because, unlike the interstitial, a failed banner is not asked for again.
TEST_F(Mediation, TheBannerIsRequestedOnceAt2sForTheTopAndNeverAgain) {
    struct Case {
        const char* set;
        const char* event;
        bool shown;
    };
    for (Case c : {Case{"ads_network=true", "Mediation_ADs: BannerAdLoadedEvent", true},
                   Case{"ads_network=false",
                        "Mediation_ADs: BannerAdLoadFailedEvent code = 1001 description = no network", false}}) {
        SCOPED_TRACE(c.set);
        // Each case needs a new engine: the checks for 0 and then 1 banner load rely on counters
        // and a log that start over.
        makeEngine({c.set});
        startRun();
        // At 60 frames a second this runs frames 0 to 119, the last starting just before 2 s. The
        // request belongs to frame 120, which starts at 2 s, so the count is still 0 here and
        // becomes 1 after the next single frame.
        runFor(2);
        EXPECT_EQ(adClient().counts().bannerLoads, 0);
        engine().frame();
        EXPECT_EQ(adClient().counts().bannerLoads, 1);
        runFor(30);  // through the entry scene to the menu
        EXPECT_NE(engine().activeSceneName(), "OurSplash");
        EXPECT_EQ(adClient().counts().bannerLoads, 1);
        EXPECT_EQ(adClient().bannerSize(), BannerSize::standard);
        EXPECT_EQ(adClient().bannerPosition(), BannerPosition::top);
        EXPECT_EQ(adClient().bannerShown(), c.shown);
        // Exactly one answer event goes with the one request, whichever way it ended.
        EXPECT_EQ(engine().log().count(c.event), 1u);
        EXPECT_EQ(adClient().counts().bannerDestroys, 0);
    }
}

// The open event moves the player on, and the close arrives later in another scene. Outside the
// splash the close must not load the entry scene again, or the player would be thrown back; both
// delays check this, one in the entry scene and one in the menu.
TEST_F(Mediation, TheSplashInterstitialLeavesOnItsOpenEventAndItsCloseLoadsNothing) {
    struct Case {
        const char* closeAfter;
        const char* sceneAtClose;
    };
    // 0.01 s is shorter than a frame of 1/60 s, about 0.0167 s, so the close is due by the next
    // frame. With 5 s the entry scene has already given way to the menu.
    for (Case c : {Case{"0.01", "Entry"},  // closed in the next frame, while scene 1 is the active scene
                   Case{"5", "Menu"}}) {
        SCOPED_TRACE(c.closeAfter);
        makeEngine({std::string("ads_close_seconds=") + c.closeAfter});
        prefs().setString("Test1", "u-1001");
        startRun();
        readyInterstitial();
        engine().frame();  // the splash shows it; opened and shown arrive in the same frame
        EXPECT_EQ(engine().activeSceneName(), "Entry");
        expectTimes(timesOf(engine().log(), "Mediation_ADs: InterstitialAdOpenedEvent"), {0});
        runFor(6);
        // Walk the log: which scene was active when the close arrived, and what was loaded after it.
        std::string active, atClose;
        Lines loadsAfterClose;
        // Scene lines keep the active scene up to date, and the close line copies it. This relies
        // on the log holding events in the order they happened, since scenes and closes may share
        // a time.
        for (auto& l : engine().log().lines()) {
            if (l.text.rfind("scene loaded: ", 0) == 0) {
                // The prefix is 14 characters long and the name ends before " #": in "scene
                // loaded: Entry #1" the mark is at 19, so 19 - 14 = 5 characters, "Entry", are
                // taken.
                active = l.text.substr(14, l.text.find(" #") - 14);
                // An empty atClose means the close has not been seen yet, so loads before it are
                // left out of the list.
                if (!atClose.empty()) loadsAfterClose.push_back(active);
            }
            if (l.text == "Mediation_ADs: InterstitialAdClosedEvent") atClose = active;
        }
        EXPECT_EQ(atClose, c.sceneAtClose);
        for (auto& s : loadsAfterClose) EXPECT_NE(s, "Entry");          // only the entry scene's own move to the menu
        EXPECT_EQ(engine().log().count("scene loaded: Entry #1"), 1u);  // one load for opened and shown
        EXPECT_EQ(Orvellum::AdPlaced, 0);
    }
}

// Raises each event by hand on a fresh splash and looks only at the scene index, where 0 is the
// splash and 1 the entry scene. The ready event and the demand-only click stand for events that
// must leave the player where they are.
TEST_F(Mediation, SixInterstitialEventsLeaveTheSplashAndTheReadyEventDoesNot) {
    struct Case {
        AdEvent event;
        bool leaves;
    };
    for (Case c : {Case{AdEvent::InterstitialAdLoadFailed, true}, Case{AdEvent::InterstitialAdShowSucceeded, true},
                   Case{AdEvent::InterstitialAdShowFailed, true}, Case{AdEvent::InterstitialAdClicked, true},
                   Case{AdEvent::InterstitialAdOpened, true}, Case{AdEvent::InterstitialAdClosed, true},
                   Case{AdEvent::InterstitialAdReady, false}, Case{AdEvent::InterstitialAdClickedDemandOnly, false}}) {
        SCOPED_TRACE(adEventName(c.event));
        // A long fill time keeps the client's own interstitial answers out of the way. Only two
        // frames run in any case, far short of the first request at 1 s, so a move can be put down
        // to the raised event.
        makeEngine({"ads_fill_seconds=60"});
        prefs().setString("Test1", "u-1001");  // the returning path stays on the splash for 16 s
        startRun();
        engine().frame();
        // Raised after one frame, so the scene has started and the client is set up; the frame
        // that follows delivers the event and carries out any scene change.
        adClient().raise(c.event);
        engine().frame();
        EXPECT_EQ(engine().activeSceneIndex(), c.leaves ? 1 : 0);
    }
}

// Mediation_ADs alone in a scene of its own, with some saved state.
class AdsAlone : public ::testing::Test {
protected:
    TestEngine t{gameRegistry()};
    Engine& e = *t;
    SimulatedAdClient& client = e.system<SimulatedAdClient>();
    // Null until load() has run; it then points at the component owned by the loaded scene.
    Mediation_ADs* ads = nullptr;

    void SetUp() override {
        // Saved values exist before the scene loads, so that the later comparisons of the whole
        // saved state have something that a reward or credit could change.
        e.prefs().setInt("score", 400);
        e.prefs().setString("Test1", "u-1001");
        gameRegistry().runStartHooks();  // fresh shared statics, as at the start of a run
    }
    // The default name is not that of the splash, so interstitial events raised in this scene must
    // not move the player.
    void load(const std::string& sceneName = "Level") {
        SceneManager::of(e).loadSceneText(R"({"objects":[{"name":"Ads","components":[{"type":"Mediation_ADs"}]}]})",
                                          sceneName);
        ads = e.find("Ads")->get<Mediation_ADs>();
    }
    Lines linesSince(std::size_t mark) const {
        Lines out;
        for (std::size_t i = mark; i < e.log().lines().size(); ++i) {
            const auto& text = e.log().lines()[i].text;
            if (text.rfind(Mediation_ADs::kTag, 0) == 0 || text.rfind("I got ", 0) == 0) out.push_back(text);
        }
        return out;
    }
};

// Handlers are registered while the scene loads, but the client is initialised only in the first
// frame. That order lets the handlers receive whatever the client announces at start-up.
TEST_F(AdsAlone, RegistersEveryHandlerInOrderAndInitialisesWithTheAppKey) {
    load();
    ASSERT_EQ(client.registrationOrder().size(), static_cast<std::size_t>(kAdEventCount));
    // The enum value is the expected position, so reordering either the enum or the registrations
    // breaks this check.
    for (int i = 0; i < kAdEventCount; ++i) EXPECT_EQ(client.registrationOrder()[i], static_cast<AdEvent>(i));
    EXPECT_FALSE(client.initialised());
    e.frame();
    EXPECT_EQ(client.appKey(), "a7d03e5b");
    EXPECT_EQ(client.counts().inits, 1);
    EXPECT_TRUE(e.log().contains("ad client: integration is valid"));
    EXPECT_TRUE(e.log().contains("Mediation_ADs: ad client version simulated 1.0"));
    // Each value breaks the accepted form in one way: capital letters, seven characters, nine
    // characters, and a g as the last letter. The setting refuses them with an exception when set,
    // before any client sees them.
    for (const char* bad : {"A7D03E5B", "a7d03e5", "a7d03e5bb", "a7d03e5g"})
        EXPECT_THROW(e.settings().set(Mediation_ADs::kAppKeySetting, bad), SettingsError) << bad;
}

// An event and the exact lines its handler writes, in order; a list, because the impression event
// writes two.
struct HandlerCase {
    AdEvent event;
    Lines lines;
};

TEST_F(AdsAlone, EveryHandlerWritesItsLine) {
    using E = AdEvent;
    const std::string T = Mediation_ADs::kTag;
    // Shared endings for the expected lines. Where both apply, the instance comes before the
    // error: " instanceId = inst-9 code = 42 description = broken".
    const std::string err = " code = 42 description = broken", inst = " instanceId = inst-9";
    const std::vector<HandlerCase> cases = {
        {E::RewardedVideoAdOpened, {T + "RewardedVideoAdOpenedEvent"}},
        {E::RewardedVideoAdClosed, {T + "RewardedVideoAdClosedEvent"}},
        {E::RewardedVideoAvailabilityChanged, {T + "RewardedVideoAvailabilityChangedEvent value = True"}},
        {E::RewardedVideoAdStarted, {T + "RewardedVideoAdStartedEvent"}},
        {E::RewardedVideoAdEnded, {T + "RewardedVideoAdEndedEvent"}},
        {E::RewardedVideoAdRewarded, {T + "RewardedVideoAdRewardedEvent amount = 7 name = coins"}},
        {E::RewardedVideoAdShowFailed, {T + "RewardedVideoAdShowFailedEvent" + err}},
        {E::RewardedVideoAdClicked, {T + "RewardedVideoAdClickedEvent name = coins"}},
        {E::RewardedVideoAdOpenedDemandOnly, {T + "RewardedVideoAdOpenedDemandOnlyEvent" + inst}},
        {E::RewardedVideoAdClosedDemandOnly, {T + "RewardedVideoAdClosedDemandOnlyEvent" + inst}},
        {E::RewardedVideoAdLoadedDemandOnly, {T + "RewardedVideoAdLoadedDemandOnlyEvent" + inst}},
        {E::RewardedVideoAdRewardedDemandOnly, {T + "RewardedVideoAdRewardedDemandOnlyEvent" + inst}},
        {E::RewardedVideoAdShowFailedDemandOnly, {T + "RewardedVideoAdShowFailedDemandOnlyEvent" + inst + err}},
        {E::RewardedVideoAdClickedDemandOnly, {T + "RewardedVideoAdClickedDemandOnlyEvent" + inst}},
        {E::RewardedVideoAdLoadFailedDemandOnly, {T + "RewardedVideoAdLoadFailedDemandOnlyEvent" + inst + err}},
        {E::OfferwallClosed, {"I got OfferwallClosedEvent"}},
        {E::OfferwallOpened, {"I got OfferwallOpenedEvent"}},
        {E::OfferwallShowFailed, {"I got OfferwallShowFailedEvent, code :  42, description : broken"}},
        {E::OfferwallAdCredited, {"I got OfferwallAdCreditedEvent, current credits = 3 totalCredits = 12"}},
        {E::GetOfferwallCreditsFailed, {"I got GetOfferwallCreditsFailedEvent, code :  42, description : broken"}},
        {E::OfferwallAvailable, {"I got OfferwallAvailableEvent, value = True"}},
        {E::InterstitialAdReady, {T + "InterstitialAdReadyEvent"}},
        {E::InterstitialAdLoadFailed, {T + "InterstitialAdLoadFailedEvent" + err}},
        {E::InterstitialAdShowSucceeded, {T + "InterstitialAdShowSucceededEvent"}},
        {E::InterstitialAdShowFailed, {T + "InterstitialAdShowFailedEvent" + err}},
        {E::InterstitialAdClicked, {T + "InterstitialAdClickedEvent"}},
        {E::InterstitialAdOpened, {T + "InterstitialAdOpenedEvent"}},
        {E::InterstitialAdClosed, {T + "InterstitialAdClosedEvent"}},
        {E::InterstitialAdReadyDemandOnly, {T + "InterstitialAdReadyDemandOnlyEvent" + inst}},
        {E::InterstitialAdLoadFailedDemandOnly, {T + "InterstitialAdLoadFailedDemandOnlyEvent" + inst + err}},
        {E::InterstitialAdShowFailedDemandOnly, {T + "InterstitialAdShowFailedDemandOnlyEvent" + inst + err}},
        {E::InterstitialAdClickedDemandOnly, {T + "InterstitialAdClickedDemandOnlyEvent" + inst}},
        {E::InterstitialAdOpenedDemandOnly, {T + "InterstitialAdOpenedDemandOnlyEvent" + inst}},
        {E::InterstitialAdClosedDemandOnly, {T + "InterstitialAdClosedDemandOnlyEvent" + inst}},
        {E::BannerAdLoaded, {T + "BannerAdLoadedEvent"}},
        {E::BannerAdLoadFailed, {T + "BannerAdLoadFailedEvent" + err}},
        {E::BannerAdClicked, {T + "BannerAdClickedEvent"}},
        {E::BannerAdScreenPresented, {T + "BannerAdScreenPresentedEvent"}},
        {E::BannerAdScreenDismissed, {T + "BannerAdScreenDismissedEvent"}},
        {E::BannerAdLeftApplication, {T + "BannerAdLeftApplicationEvent"}},
        {E::ImpressionSuccess,
         {T + "ImpressionSuccessEvent impressionData = imp: banner",
          T + "ImpressionSuccessEvent impressionData.allData = {\"unit\":\"banner\"}"}},
    };
    // Ties the table to the number of events, so an event added without an expected line here
    // fails the test.
    ASSERT_EQ(cases.size(), static_cast<std::size_t>(kAdEventCount));
    // One fully filled record serves every event, and each handler picks out the fields it
    // reports. A handler that wrote too much or took the wrong field would therefore show up in
    // its line.
    AdEventData d;
    d.flag = true;
    d.placement = {"coins", 7};
    d.error = {42, "broken"};
    d.instanceId = "inst-9";
    d.credits = {{"credits", "3"}, {"totalCredits", "12"}};
    d.impression = {"imp: banner", "{\"unit\":\"banner\"}"};
    load();
    e.frame();  // past the client's start-up announcements
    auto before = e.prefs().dump();
    for (auto& c : cases) {
        SCOPED_TRACE(adEventName(c.event));
        // Taken before the event is raised, so each comparison covers this event's lines alone.
        std::size_t mark = e.log().lines().size();
        client.raise(c.event, d);
        e.frame();
        EXPECT_EQ(linesSince(mark), c.lines);
    }
    EXPECT_EQ(e.activeSceneName(), "Level");
    // All events have now passed, including the reward of 7 coins and the offerwall credits, and
    // the saved state is still the same.
    EXPECT_EQ(e.prefs().dump(), before);
    EXPECT_EQ(Orvellum::AdPlaced, 0);
}

TEST_F(AdsAlone, PlacementsShowOnlyWhatIsThereAndRewardsAndCreditsChangeNoSavedValue) {
    load();
    e.frame();
    auto before = e.prefs().dump();
    std::size_t mark = e.log().lines().size();
    // Nothing is available yet: both availability settings are still unset, and the first
    // interstitial request is not due until 1 s. Each call must log its one refusal and show
    // nothing, which makes the three new lines counted below.
    ads->RewardedVideoAds();
    ads->OfferWall();
    ads->ShowInterstitialAds();
    e.frame();
    EXPECT_TRUE(e.log().contains("Mediation_ADs: no rewarded video available"));
    EXPECT_TRUE(e.log().contains("Mediation_ADs: offerwall not available"));
    EXPECT_TRUE(e.log().contains("Mediation_ADs: interstitial not ready"));
    EXPECT_EQ(client.counts().rewardedShows + client.counts().offerwallShows + client.counts().interstitialShows, 0);
    EXPECT_EQ(e.log().lines().size() - mark, 3u);

    e.settings().set("ads_rewarded_available", true);
    e.settings().set("ads_offerwall_available", true);
    e.frame();
    ads->RewardedVideoAds();
    ads->OfferWall();
    // Long enough for both ads to run to their timed ends, when the reward and the credits arrive.
    e.runFor(6);
    EXPECT_TRUE(e.log().contains("Mediation_ADs: RewardedVideoAdRewardedEvent amount = 10 name = coins"));
    EXPECT_TRUE(e.log().contains("I got OfferwallAdCreditedEvent, current credits = 5 totalCredits = 5"));
    EXPECT_EQ(e.prefs().dump(), before);
    EXPECT_EQ(Orvellum::AdPlaced, 0);

    ads->DestroyBannerAds();
    EXPECT_EQ(client.counts().bannerDestroys, 1);
}

TEST_F(AdsAlone, ThePauseNoticeCarriesEachChangeFromThePlatform) {
    load();
    auto script = PlayScript::parse("{\"at\":1,\"pause\":true}\n{\"at\":2,\"pause\":false}", e.settings());
    // The script runs before each frame and goes by real time, so each pause change reaches the
    // platform in the frame that starts at its time, 1 s and then 2 s.
    e.setBeforeFrame([&] { script.runDue(e, e.clock().realTime()); });
    e.runFor(3);
    EXPECT_EQ(client.pauseNotices(), (std::vector<bool>{true, false}));
    expectTimes(timesOf(e.log(), "Mediation_ADs: app paused True"), {1});
    expectTimes(timesOf(e.log(), "Mediation_ADs: app paused False"), {2});
}

// The set-up's delays count game time. Ten seconds at speed 0 add nothing to them, so after the
// speed is raised the full second still has to pass before the first request; had real time
// counted, it would have come long before.
TEST_F(AdsAlone, AtGameSpeedZeroNothingIsRequestedUntilTheSpeedIsRaised) {
    load();
    e.setGameSpeed(0);
    e.runFor(10);
    EXPECT_EQ(client.counts().interstitialLoads, 0);
    EXPECT_EQ(client.counts().bannerLoads, 0);
    e.setGameSpeed(1);
    e.runFor(1);
    EXPECT_EQ(client.counts().interstitialLoads, 0);
    e.frame();  // 1 s of game time since the first frame
    EXPECT_EQ(client.counts().interstitialLoads, 1);
}

}  // namespace
}  // namespace qv::test
