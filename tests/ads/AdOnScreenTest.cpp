// What the window needs of the simulated ad client: which ad covers the game, and a close by the player that ends
// every open ad at once with its own close event, while the timed ends of those ads no longer come.
#include "scene/SceneManager.h"
#include "services/AdMediation.h"

#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

class AdsOnScreen : public ::testing::Test {
protected:
    TestEngine t{probeRegistry()};
    Engine& e = *t;
    SimulatedAdClient& client = e.system<SimulatedAdClient>();
    std::vector<AdEvent> seen;

    void SetUp() override {
        SceneManager::of(e).loadSceneText(R"({"objects":[]})", "empty");
        for (auto ev : {AdEvent::InterstitialAdClosed, AdEvent::RewardedVideoAdClosed, AdEvent::RewardedVideoAdRewarded,
                        AdEvent::OfferwallClosed})
            client.setHandler(ev, [this, ev](const AdEventData&) { seen.push_back(ev); });
        e.settings().set("ads_fill_seconds", 0.0);
        e.settings().set("ads_rewarded_available", true);
        e.settings().set("ads_offerwall_available", true);
        client.init("key");
        client.loadInterstitial();
        e.frame();
    }
};

TEST_F(AdsOnScreen, TheLatestOpenAdIsOnScreenUntilItsTimedEnd) {
    EXPECT_EQ(client.onScreen(), AdOnScreen::none);
    client.showInterstitial();
    EXPECT_EQ(client.onScreen(), AdOnScreen::interstitial);
    client.showOfferwall();
    EXPECT_EQ(client.onScreen(), AdOnScreen::offerwall);
    e.runFor(6);
    EXPECT_EQ(client.onScreen(), AdOnScreen::none);
    EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::InterstitialAdClosed, AdEvent::OfferwallClosed}));
}

TEST_F(AdsOnScreen, ClosingNowEndsEveryOpenAdOnceAndARewardedVideoWithoutItsReward) {
    client.showInterstitial();
    client.showRewardedVideo();
    client.showOfferwall();
    client.showOfferwall();  // two at once close twice, as they would have
    e.runFor(1);
    client.closeNow();
    EXPECT_EQ(client.onScreen(), AdOnScreen::none);
    e.frame();
    EXPECT_EQ(seen, (std::vector<AdEvent>{AdEvent::InterstitialAdClosed, AdEvent::RewardedVideoAdClosed,
                                          AdEvent::OfferwallClosed, AdEvent::OfferwallClosed}));
    e.runFor(6);
    EXPECT_EQ(seen.size(), 4u) << "the timed ends do not come after the close";

    client.loadInterstitial();
    e.frame();
    client.showInterstitial();
    EXPECT_TRUE(client.onScreen() == AdOnScreen::interstitial) << "a closed interstitial can be followed by another";
}

}  // namespace
}  // namespace qv::test
