// The splash's other ad networks: the zone interstitial network on Android with its five handlers and its exit
// from the splash, the zone request with popups, and the banner network's sequence that nothing starts.
#include "services/BannerAdNetwork.h"
#include "services/ZoneAdNetwork.h"
#include "shell/SplashScript.h"
#include "support/GameFixture.h"

namespace qv::test {
namespace {

class SplashZones : public GameFixture {
protected:
    SimulatedZoneNetwork& zones() { return engine().system<SimulatedZoneNetwork>(); }
    SplashScript& splash() { return *engine().find("SplashAds")->get<SplashScript>(); }
    // A returning player whose interstitial never comes, so the splash stays up for 16 s.
    void startOnSplash(const char* platform) {
        makeEngine({std::string("platform=") + platform, "ads_fill_seconds=60"});
        prefs().setString("Test1", "u-1001");
        startRun();
        engine().frame();
        msg = engine().find("Canvas/Msg")->get<Text>();
        engine().find("Canvas")->keepAcrossLoads();  // to read the message after the splash has gone
    }
    Text* msg = nullptr;
};

TEST_F(SplashZones, OffAndroidTheNetworkIsLeftAlone) {
    startOnSplash("desktop");
    EXPECT_FALSE(zones().configured());
    EXPECT_EQ(zones().handlersSet(), 0);
    runFor(5);
    EXPECT_EQ(msg->text, "");
}

TEST_F(SplashZones, OnAndroidTheFirstFrameConfiguresItWithTheSceneIdsAndFiveHandlers) {
    startOnSplash("android");
    EXPECT_TRUE(zones().configured());
    EXPECT_EQ(zones().appId(), "qv-app-1");
    EXPECT_EQ(zones().zoneIds(), (std::vector<std::string>{"qv-zone-1"}));
    EXPECT_EQ(zones().handlersSet(), 5);
    runFor(17);  // the returning path's whole countdown
    EXPECT_EQ(zones().configurations(), 1);
    EXPECT_TRUE(zones().requests().empty());  // configured, never asked
}

struct ZoneCase {
    const char* name;
    std::function<void(SimulatedZoneNetwork&, SplashScript&, Engine&)> cause;
    double wait;  // until the event has come (and before a re-request fills)
    const char* msg;
    bool rerequest;  // asks for the first zone again, without options
    bool leaves;     // moves on to scene 1
};

TEST_F(SplashZones, EachEventWritesItsWordAndMostLeaveTheSplash) {
    const std::vector<ZoneCase> cases = {
        {"filled", [](auto&, auto& s, auto&) { s.RequestIntestial_Zone(); }, 2.1, "Loading", false, false},
        {"expiring", [](auto& z, auto&, auto&) { z.expireAd("qv-zone-1"); }, 1, "Expiring", true, true},
        {"closed", [](auto& z, auto&, auto&) { z.closeAd("qv-zone-1"); }, 1, "Close", true, true},
        {"failed",
         [](auto&, auto& s, auto& e) {
             e.settings().set("zone_network", false);
             s.RequestIntestial_Zone();
         },
         1, "Loading fail", false, true},
        {"failed for the zone",
         [](auto&, auto& s, auto& e) {
             e.settings().set("zone_fill", false);
             s.RequestIntestial_Zone();
         },
         1, "fail zone: qv-zone-1", false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        startOnSplash("android");
        c.cause(zones(), splash(), engine());
        std::size_t asked = zones().requests().size();
        runFor(c.wait);
        EXPECT_EQ(msg->text, c.msg);
        EXPECT_EQ(engine().activeSceneName() != "OurSplash", c.leaves);
        EXPECT_EQ(zones().requests().size() - asked, c.rerequest ? 1u : 0u);
        if (c.rerequest) {
            EXPECT_EQ(zones().requests().back().zoneId, "qv-zone-1");
            EXPECT_FALSE(zones().requests().back().options.has_value());
        }
    }
}

TEST_F(SplashZones, TheZoneRequestAsksForTheFirstZoneWithBothPopups) {
    startOnSplash("android");
    splash().RequestIntestial_Zone();
    ASSERT_EQ(zones().requests().size(), 1u);
    const auto& r = zones().requests()[0];
    EXPECT_EQ(r.zoneId, "qv-zone-1");
    ASSERT_TRUE(r.options.has_value());
    EXPECT_TRUE(r.options->showPrePopup);
    EXPECT_TRUE(r.options->showPostPopup);

    splash().zoneIds.clear();  // a scene without zones: refused, not read past the end
    splash().RequestIntestial_Zone();
    EXPECT_EQ(zones().requests().size(), 1u);
    EXPECT_TRUE(logged("SplashScript: no zone id for the zone network", LogLevel::error));
}

TEST_F(SplashZones, AfterTheSplashExpiringAndClosedAdsAreAskedForAgainWithoutAnyMove) {
    makeEngine({"platform=android"});
    startRun();
    runFor(4);  // the new-user path has left the splash at 3 s, canvas and all
    ASSERT_NE(engine().activeSceneName(), "OurSplash");
    std::string scene = engine().activeSceneName();
    zones().expireAd("qv-zone-1");
    zones().closeAd("qv-zone-1");
    runFor(3);  // the two re-requests fill: the message is gone, so only the ads are kept
    EXPECT_EQ(zones().requests().size(), 2u);
    EXPECT_EQ(engine().activeSceneName(), scene);
    for (auto& l : engine().log().lines()) EXPECT_EQ(l.text.find("reference"), std::string::npos) << l.text;
}

TEST_F(SplashZones, AFilledAdExpiresAndIsReplacedForAsLongAsRequestsFill) {
    startOnSplash("android");
    engine().settings().set("zone_expire_seconds", 4.0);
    splash().RequestIntestial_Zone();
    runFor(2.1);
    EXPECT_EQ(msg->text, "Loading");
    EXPECT_EQ(engine().activeSceneName(), "OurSplash");
    runFor(4);  // expired at 6 s: asked again, off the splash
    EXPECT_EQ(zones().requests().size(), 2u);
    EXPECT_NE(engine().activeSceneName(), "OurSplash");
    runFor(6);  // filled at 8 s, expired at 12 s, asked again
    EXPECT_EQ(zones().requests().size(), 3u);
}

TEST_F(SplashZones, TheBannerNetworkIsLeftUnusedButItsSequenceShowsTheBannerOnceInitialised) {
    makeEngine();
    startRun();
    runFor(20);
    auto& banner = engine().system<SimulatedBannerNetwork>();
    EXPECT_FALSE(banner.isInitialized());
    EXPECT_EQ(banner.shownPlacement(), "");

    makeEngine();
    prefs().setString("Test1", "u-1001");
    startRun();
    engine().frame();
    auto& b = engine().system<SimulatedBannerNetwork>();
    SplashScript& s = splash();
    EXPECT_EQ(s.gameId.size(), 7u);
    EXPECT_EQ(s.myPlacementId, "rewardedVideo");
    EXPECT_FALSE(s.testMode);
    s.StartSequence(&SplashScript::ShowBannerWhenInitialized);
    runFor(3);
    EXPECT_EQ(b.shownPlacement(), "");  // still asking every 0.5 s
    b.initialize(s.gameId, s.testMode);
    runFor(1.6);  // initialised 1 s later, seen by the next check
    EXPECT_EQ(b.shownPlacement(), "banner");
    EXPECT_EQ(b.anchor(), BannerAnchor::topCenter);
}

}  // namespace
}  // namespace qv::test
