// The vehicle shop, the level locks, and the horns.
#include "audio/Audio.h"
#include "menus/Horn.h"
#include "menus/Shop.h"
#include "support/SceneGame.h"

namespace qv::test {
namespace {

// Checks the shop's purchases, the locks on the level page and the horn sounds, mostly by writing
// saved settings, clicking through the menu and reading the settings and objects back. Settings
// are written before the page that uses them opens, and a frame follows so that its scripts can
// start and refresh their labels. The horn test uses the gameplay scene instead and reads the
// audio system's record of plays.
const std::string Shop = "Canvas/Shop/";

class ShopGame : public SceneGame {
protected:
    // The score is saved before the shop opens, and the frame lets the coin label take it up. The
    // ASSERT returns from this helper only, which is why it must return void.
    void openShop(int score) {
        openMenu();
        prefs().setInt("score", score);
        ASSERT_TRUE(click("Canvas/MainPannel/OpenShop"));
        engine().frame();
    }
    std::string coinLabel() { return component<Text>(Shop + "Coins").text; }
};

// The balance, flags and notice are those expected after the last press, not after each one.
struct Purchase {
    int balance;
    std::vector<const char*> presses;
    int balanceAfter;
    int buyed1, buyed2;
    bool lowCoin;
};

TEST_F(ShopGame, PurchasesTakeTheirPriceOnlyWhenTheBalanceAllowsIt) {
    // Buy1 costs 2000 and Buy2 4000, and a balance equal to the price is enough. In the third row
    // two presses take 4000 to 2000 to 0 while buyed1 stays 1. In the last row Buy2 is refused,
    // the notice is dismissed, and Buy1 still goes through. Each row relies on openShop starting
    // with nothing bought.
    for (const Purchase& p :
         {Purchase{1999, {"Buy1"}, 1999, 0, 0, true}, Purchase{2000, {"Buy1"}, 0, 1, 0, false},
          Purchase{4000, {"Buy1", "Buy1"}, 0, 1, 0, false}, Purchase{4000, {"Buy2"}, 0, 0, 1, false},
          Purchase{3999, {"Buy2"}, 3999, 0, 0, true}, Purchase{2000, {"Buy2", "Lowcoin/Ok", "Buy1"}, 0, 1, 0, false}}) {
        SCOPED_TRACE(std::to_string(p.balance) + " " + p.presses[0]);
        openShop(p.balance);
        EXPECT_EQ(coinLabel(), std::to_string(p.balance));
        for (const char* b : p.presses) ASSERT_TRUE(click(Shop + b));
        EXPECT_EQ(prefs().getInt("score"), p.balanceAfter);
        EXPECT_EQ(prefs().getInt("buyed1"), p.buyed1);
        EXPECT_EQ(prefs().getInt("buyed2"), p.buyed2);
        EXPECT_EQ(shown(Shop + "Lowcoin"), p.lowCoin);
        engine().frame();
        EXPECT_EQ(coinLabel(), std::to_string(p.balanceAfter));
    }
}

TEST_F(ShopGame, TheLowCoinNoticeAndTheShopCloseWithTheirButtons) {
    openShop(0);
    click(Shop + "Buy1");
    ASSERT_TRUE(click(Shop + "Lowcoin/Ok"));
    EXPECT_FALSE(shown(Shop + "Lowcoin"));
    ASSERT_TRUE(click(Shop + "Close"));
    EXPECT_FALSE(shown("Canvas/Shop"));
    EXPECT_TRUE(shown("Canvas/MainPannel"));
}

struct LockCase {
    int unlockKey, status;
    int statusAfter;
    int open;  // overlays hidden, from the first
};

TEST_F(ShopGame, TheLevelPageOpensEveryLevelUpToTheOneAfterTheBestCompleted) {
    // The status becomes the larger of the two saved values, and the levels open are that plus
    // one, held between 0 and 15. So 2 and 5 give status 5 and six open levels, 40 still opens 15,
    // and -3 with -2 gives -2 and opens none.
    for (LockCase c : {LockCase{0, 0, 0, 1}, LockCase{3, 0, 3, 4}, LockCase{2, 5, 5, 6}, LockCase{15, 0, 15, 15},
                       LockCase{0, 40, 40, 15}, LockCase{-3, -2, -2, 0}}) {
        SCOPED_TRACE(std::to_string(c.unlockKey) + "/" + std::to_string(c.status));
        openMenu();
        prefs().setInt("Unlock", c.unlockKey);
        prefs().setInt("UnlockStatus", c.status);
        click("Canvas/MainPannel/Play");
        click("Canvas/vechal_selction/Select");
        engine().frame();  // the lock controller starts with its page
        EXPECT_EQ(prefs().getInt("UnlockStatus"), c.statusAfter);
        auto& locks = component<unlock>("Canvas/level_selection").Locks;
        ASSERT_EQ(locks.size(), 15u);
        for (int k = 1; k <= 15; ++k) {
            std::string lock = "Canvas/level_selection/Levels/Level" + std::to_string(k) + "/Lock";
            EXPECT_EQ(locks[k - 1].get(), &at(lock)) << k;
            EXPECT_EQ(at(lock).shown(), k > c.open) << k;
        }
        // Statuses such as 40 and -2 lie outside the 15 locks, so this also checks that no script
        // failed over them.
        EXPECT_EQ(scriptFailures(), std::vector<std::string>{});
    }
}

TEST_F(ShopGame, HornsPlayTheirClipOnceAtTheirOwnVolume) {
    open("Game Play");
    engine().frame();
    click("Canvas/Instrction_Penal/Ok");
    engine().frame();  // the horn button sets itself up when first shown
    auto& audio = engine().system<AudioSystem>();
    // The counts and indexes below start from zero, so an earlier play by either source would
    // shift them.
    ASSERT_TRUE(audio.plays().empty());  // neither source plays on its own
    click("Canvas/button/HornButton");
    click("Canvas/button/HornButton");
    engine().find("horn")->get<playhorn>()->playhorn1();
    ASSERT_EQ(audio.plays().size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(audio.plays()[i].object, "Canvas/button/HornButton");
        EXPECT_EQ(audio.plays()[i].clip, "horn");
        EXPECT_EQ(audio.plays()[i].volume, 1.0);
    }
    EXPECT_EQ(audio.plays()[2].object, "horn");
    EXPECT_NEAR(audio.plays()[2].volume, 0.7, 1e-9);
    auto& horn = *engine().find("horn")->get<playhorn>();
    horn.audio = nullptr;
    horn.playhorn1();  // no source: silent, no error
    EXPECT_EQ(audio.plays().size(), 3u);
}

}  // namespace
}  // namespace qv::test
