// The in-game countdown: 3, 2, 1 a second apart from the first ready interstitial, then the show and the count,
// once per scene start, only in "Game Play", in game time.
#include "ads/Mediation_InGameAds.h"
#include "scene/SceneManager.h"

#include "online/Orvellum.h"
#include "services/AdMediation.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// The countdown objects as the gameplay scene holds them, optionally beside the ad set-up.
std::string countdownScene(bool withAdSetUp) {
    std::string objects = R"(
        {"name": "InGameAds", "components": [
          {"type": "Mediation_InGameAds", "Timer": "InGameAdsPanel/Timer", "Panel": "InGameAdsPanel"}]},
        {"name": "InGameAdsPanel", "shown": false, "children": [
          {"name": "Timer", "components": [{"type": "Text", "text": ""}]}]})";
    if (withAdSetUp) objects += R"(, {"name": "Ads", "components": [{"type": "Mediation_ADs"}]})";
    return "{\"objects\": [" + objects + "]}";
}

struct Change {
    long frame;  // the frame's number: frame k starts at k/60 s
    std::string what;
    bool operator==(const Change&) const = default;
};
void PrintTo(const Change& c, std::ostream* os) { *os << "frame " << c.frame << " " << c.what; }

class Countdown : public ::testing::Test {
protected:
    TestEngine t{gameRegistry()};
    Engine& e = *t;
    SimulatedAdClient& client = e.system<SimulatedAdClient>();
    SceneObject* panel = nullptr;
    Text* timer = nullptr;

    void SetUp() override {
        gameRegistry().runStartHooks();
        client.init("a7d03e5b");
        e.settings().set("ads_fill_seconds", 0.0);
        e.settings().set("ads_close_seconds", 1000.0);
    }
    void load(const std::string& name, bool withAdSetUp = false) {
        SceneManager::of(e).loadSceneText(countdownScene(withAdSetUp), name);
        e.forEachObject([&](SceneObject& o) {
            if (o.name() == "InGameAdsPanel") panel = &o;
            if (o.name() == "Timer") timer = o.get<Text>();
        });
    }
    void ready() {  // an interstitial ready before the next frame
        client.loadInterstitial();
        client.deliverEvents();
    }
    // What the panel and the counter showed, frame by frame.
    std::vector<Change> watch(double seconds) {
        std::vector<Change> seen;
        bool shown = panel->shown();
        std::string text = timer->text;
        int shows = client.counts().interstitialShows;
        for (long i = 0; i < framesFor(seconds); ++i) {
            long at = static_cast<long>(e.clock().frameCount());
            e.frame();
            if (panel->shown() != shown) seen.push_back({at, (shown = panel->shown()) ? "panel" : "no panel"});
            if (timer->text != text) seen.push_back({at, text = timer->text});
            if (client.counts().interstitialShows != shows) {
                shows = client.counts().interstitialShows;
                seen.push_back({at, "show " + std::to_string(Orvellum::AdPlaced)});
            }
        }
        return seen;
    }
};

long frameAt(double seconds) { return framesFor(seconds); }

TEST_F(Countdown, AReadyInterstitialAtTheStartIsCountedDownShownAndCountedOnce) {
    load("Game Play", true);
    ready();
    auto seen = watch(10);
    EXPECT_EQ(seen, (std::vector<Change>{{0, "panel"},
                                         {60, "3"},
                                         {120, "2"},
                                         {180, "1"},
                                         {181, "no panel"},
                                         {181, "show 1"}}));  // 1, 2 and 3 s, then the next frame
    EXPECT_TRUE(e.log().contains("AdPlaced++1", LogLevel::error));
    EXPECT_EQ(e.activeSceneName(), "Game Play");  // none of the interstitial events moves the player
    ready();
    EXPECT_TRUE(watch(10).empty());  // once per scene start

    load("Game Play");  // the scene again: a fresh countdown
    ready();
    auto again = watch(4);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().what, "show 2");
}

TEST_F(Countdown, NoPanelUntilTheFirstInterstitialIsReady) {
    load("Game Play");
    EXPECT_TRUE(watch(20).empty());
    ready();
    long from = frameAt(20);
    auto seen = watch(4);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], (Change{from, "panel"}));
    EXPECT_EQ(seen[3], (Change{from + 180, "1"}));
}

TEST_F(Countdown, OutsideGamePlayTheCountdownStopsOnOneAndNothingIsShown) {
    load("Menu");
    ready();
    auto seen = watch(10);
    EXPECT_EQ(seen, (std::vector<Change>{{0, "panel"}, {60, "3"}, {120, "2"}, {180, "1"}}));
    EXPECT_EQ(client.counts().interstitialShows, 0);
    EXPECT_EQ(Orvellum::AdPlaced, 0);
}

TEST_F(Countdown, AtSpeedOneTenthEachStepTakesTenSeconds) {
    load("Game Play");
    e.setGameSpeed(0.1);
    ready();
    auto seen = watch(32);
    EXPECT_EQ(seen, (std::vector<Change>{{0, "panel"},
                                         {600, "3"},
                                         {1200, "2"},
                                         {1800, "1"},
                                         {1801, "no panel"},
                                         {1801, "show 1"}}));  // 10, 20 and 30 s
}

TEST_F(Countdown, AnInterstitialGoneWhenTheCountEndsWaitsOnOneForTheNext) {
    load("Game Play");
    ready();
    watch(2.5);
    client.showInterstitial();  // e.g. the level end took it
    client.deliverEvents();
    auto seen = watch(5);
    EXPECT_EQ(seen, (std::vector<Change>{{180, "1"}}));
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(Orvellum::AdPlaced, 0);
    ready();
    long at = static_cast<long>(e.clock().frameCount());
    seen = watch(1);
    EXPECT_EQ(seen, (std::vector<Change>{{at, "no panel"}, {at, "show 1"}}));
}

}  // namespace
}  // namespace qv::test
