// The main menu: its pages, the truck's colour steps on the shared material, the level pick with its loading
// overlay, and the ways in that open straight on the level page.
#include "device/Device.h"
#include "menus/Game_ui.h"
#include "menus/Main_Menu.h"
#include "support/SceneGame.h"

namespace qv::test {
namespace {

// Opens the Menu scene and walks its pages by clicking buttons found by path, checking which
// objects are shown and what is handed on to the gameplay scene. The colour code and level number
// leave through statics of Main_Menu, the level also through the saved settings, while Game_ui::x
// and the saved ClickNext bring a request in. Timing is part of the contract: the loading overlay
// goes at 3 s, and a picked level loads 1.5 s after the pick. State meant for the menu's start is
// written after open and before the first frame.
const std::string V = "Canvas/vechal_selction/";

class MainMenu : public SceneGame {
protected:
    // Lists the visible buttons in the fixed order n1, n2, p1, p2, so expected lists have to be
    // written in that order too.
    std::vector<std::string> colourButtonsShown() {
        std::vector<std::string> out;
        for (const char* b : {"n1", "n2", "p1", "p2"})
            if (shown(V + b)) out.push_back(b);
        return out;
    }
};

TEST_F(MainMenu, OpensWithSoundAndFullSpeedBehindTheLoadingOverlayFor3s) {
    open("Menu");
    runUntil([&] { return !shown("Canvas/loading"); }, 5);
    EXPECT_NEAR(lastFrame(), 3.0, 1e-9);
    EXPECT_TRUE(shown("Canvas/MainPannel"));
    EXPECT_FALSE(shown("Canvas/level_selection"));

    open("Menu");
    // Set between open and the first frame, so the values of 1 below can only come from the menu's
    // own start.
    engine().setGameSpeed(0.01);  // as a timed-out level leaves them
    engine().setMasterVolume(0);
    engine().frame();
    EXPECT_EQ(engine().gameSpeed(), 1);
    EXPECT_EQ(engine().masterVolume(), 1);
}

// One press and the state expected after it; buttons follows the order of colourButtonsShown.
struct ColourStep {
    const char* press;
    int x;
    const char* texture;
    std::vector<std::string> buttons;
};

TEST_F(MainMenu, NextNextPreviousPreviousStepsThroughTheColours) {
    openMenu();
    ASSERT_TRUE(click("Canvas/MainPannel/Play"));
    EXPECT_TRUE(shown("Canvas/vechal_selction"));
    EXPECT_EQ(colourButtonsShown(), (std::vector<std::string>{"n1"}));
    // Each row starts from the state the row before left, so the rows cannot be reordered. Going
    // back from red gives code 3 and White rather than 0, since the gameplay scene paints White
    // for 3 but leaves the texture alone for 0.
    for (const ColourStep& s : {ColourStep{"n1", 1, "red", {"n2", "p1"}}, ColourStep{"n2", 2, "blue", {"p2"}},
                                ColourStep{"p2", 1, "red", {"n2", "p1"}}, ColourStep{"p1", 3, "White", {"n1"}}}) {
        SCOPED_TRACE(s.press);
        ASSERT_TRUE(click(V + s.press));
        EXPECT_EQ(Main_Menu::x, s.x);
        EXPECT_EQ(truckTexture(), s.texture);
        EXPECT_EQ(colourButtonsShown(), s.buttons);
    }
    // Red was applied twice, by n1 and by p2, yet the log holds the word once.
    EXPECT_EQ(engine().log().count("red"), 1u);  // only next1 says so
    EXPECT_TRUE(logged("texture blue"));
}

TEST_F(MainMenu, PagesGoForwardAndBackAndTheColourStepStays) {
    openMenu();
    click("Canvas/MainPannel/Play");
    click(V + "n1");
    click(V + "Select");
    EXPECT_FALSE(shown("Canvas/vechal_selction"));
    EXPECT_TRUE(shown("Canvas/level_selection/Levels"));
    click("Canvas/level_selection/Back");
    EXPECT_TRUE(shown("Canvas/vechal_selction"));
    // The page was hidden and shown again, and its buttons must still match colour step 1 instead
    // of starting over at n1.
    EXPECT_EQ(colourButtonsShown(), (std::vector<std::string>{"n2", "p1"}));
    click(V + "Back");
    EXPECT_TRUE(shown("Canvas/MainPannel"));
    EXPECT_FALSE(shown("Canvas/vechal_selction"));
    EXPECT_EQ(Main_Menu::x, 1);
}

struct PickCase {
    double pickAt;
    int level;
    bool overlayShownAtLoad;  // false: the 3 s mark hid it in the meantime
};

TEST_F(MainMenu, APickedLevelLoadsTheGameplayScene1_5sLater) {
    // The 3 s mark runs from the scene's start, whatever is picked. A pick at 0.5 loads at 2.0,
    // before the mark; one at 2.0 loads at 3.5, after the mark has hidden the overlay; one at 4.0
    // shows the overlay when the mark is already past.
    for (PickCase c : {PickCase{0.5, 2, true}, PickCase{2.0, 7, false}, PickCase{4.0, 15, true}}) {
        SCOPED_TRACE(c.pickAt);
        open("Menu");
        runFor(c.pickAt);
        // Called directly because at 0.5 s and 2.0 s the opening overlay is still up and the level
        // page has not been opened.
        engine().find("Menu")->get<Main_Menu>()->Select_Level(c.level);
        EXPECT_EQ(Main_Menu::levlnum, c.level);
        EXPECT_EQ(prefs().getInt("Levels"), c.level);
        EXPECT_FALSE(shown("Canvas/level_selection/Levels"));
        EXPECT_TRUE(shown("Canvas/loading"));
        runFor(1.5);  // up to the frame before the 1.5 s mark
        EXPECT_EQ(engine().activeSceneName(), "Menu");
        EXPECT_EQ(shown("Canvas/loading"), c.overlayShownAtLoad);
        engine().frame();
        EXPECT_EQ(engine().activeSceneName(), "Game Play");
        EXPECT_NEAR(lastFrame(), c.pickAt + 1.5, 1e-9);
    }
}

TEST_F(MainMenu, LevelButtonsPickTheirOwnNumber) {
    for (int k : {1, 9, 15}) {
        openMenu();
        prefs().setInt("Unlock", 15);  // every level open
        click("Canvas/MainPannel/Play");
        click(V + "Select");
        engine().frame();  // the lock controller starts with its page
        ASSERT_TRUE(click("Canvas/level_selection/Levels/Level" + std::to_string(k)));
        EXPECT_EQ(Main_Menu::levlnum, k);
    }
}

// clickNext goes into the saved settings and hudNext into the static Game_ui::x; either one at 1
// asks for the level page.
struct WayIn {
    const char* what;
    int clickNext;
    int hudNext;
    bool levelPage;
};

TEST_F(MainMenu, OpensOnTheLevelPageAfterTheHudsNextOrWhenAskedToInTheSavedState) {
    for (WayIn c : {WayIn{"plain", 0, 0, false}, WayIn{"ClickNext", 1, 0, true}, WayIn{"HUD Next", 0, 1, true}}) {
        SCOPED_TRACE(c.what);
        open("Menu");
        prefs().setInt("ClickNext", c.clickNext);
        Game_ui::x = c.hudNext;
        engine().frame();
        EXPECT_EQ(shown("Canvas/MainPannel"), !c.levelPage);
        EXPECT_EQ(shown("Canvas/level_selection/Levels"), c.levelPage);
        EXPECT_EQ(prefs().getInt("ClickNext"), 0);
        EXPECT_EQ(Game_ui::x, 0);  // the request is used up: a later visit opens on the main panel
    }
}

TEST_F(MainMenu, LinkButtonsOpenTheirStorePages) {
    openMenu();
    click("Canvas/MainPannel/Rate");
    click("Canvas/MainPannel/MoreGames");
    // Comparing the whole list checks that each click opened one link, in click order, and that
    // nothing else was opened.
    EXPECT_EQ(Device::of(engine()).openedUrls(),
              (std::vector<std::string>{"market://details?id=dadu.brindlecove.Quorvane",
                                        "market://details?id=dadu.brindlecove.Tessaline"}));
}

}  // namespace
}  // namespace qv::test
