// The update prompts and the terms panel over the menu.
#include "device/Device.h"
#include "shell/Prompts.h"
#include "support/SceneGame.h"

namespace qv::test {
namespace {

class Prompts : public SceneGame {};

TEST_F(Prompts, UpdateGoesToTheStorePageAndStaysInThePrompt) {
    // The full list of opened addresses is compared on each pass, so the second scene too must
    // start with an empty list and open the page exactly once.
    for (const char* scene : {"Update_App", "complasuryUpdate"}) {
        SCOPED_TRACE(scene);
        open(scene);
        engine().frame();
        ASSERT_TRUE(click("Canvas/Panel/UpdateBtn"));
        engine().frame();
        EXPECT_EQ(Device::of(engine()).openedUrls(),
                  std::vector<std::string>{"market://details?id=dadu.brindlecove.Quorvane"});
        EXPECT_EQ(engine().activeSceneName(), scene);
    }
    EXPECT_THROW(at("Canvas/Panel/No_UpdateBtn"), std::runtime_error);  // a compulsory update cannot be declined
}

TEST_F(Prompts, DecliningTheOptionalUpdateMovesOnAndIsNotAskedAgainThatDay) {
    // The date is fixed so that both launches fall on the same day; a run across midnight could
    // otherwise make the prompt due again.
    makeEngine({"today=2026-03-07"});
    server->setVersionInfo("9.0", false, true);
    prefs().setString("Test1", "u-1001");  // the returning path leaves the splash only at 16 s
    startRun();
    ASSERT_GE(secondsUntilScene("Update_App", 2), 0);
    engine().frame();
    ASSERT_TRUE(click("Canvas/Panel/No_UpdateBtn"));
    EXPECT_EQ(prefs().getInt("NoUpdate"), 1);
    EXPECT_GE(secondsUntilScene("Entry", 1), 0);
    relaunch();
    // Two seconds is enough: the first launch had to reach the prompt within that time, and the
    // returning path stays on the splash until 16 s. Still being on OurSplash therefore means that
    // the prompt was held back.
    runFor(2);
    EXPECT_EQ(engine().activeSceneName(), "OurSplash");
    EXPECT_TRUE(logged("Data.api_call_flag: True"));  // answered, and not acted on
}

struct Answer {
    const char* button;
    const char* stored;
};

TEST_F(Prompts, AnsweringTheTermsStoresTheAnswerAndOpensTheMenuWithoutThePanel) {
    for (Answer a : {Answer{"Yes", "accepted"}, Answer{"No", "Notaccepted"}}) {
        SCOPED_TRACE(a.button);
        open("Menu");
        engine().frame();
        EXPECT_TRUE(shown("Canvas/TermsPnl"));
        ASSERT_TRUE(click(std::string("Canvas/TermsPnl/") + a.button));
        EXPECT_EQ(prefs().getString("Terms"), a.stored);
        // Checked before the next frame, so the click itself must hide the panel. The menu's
        // second load is seen only after the frame, and the panel must stay hidden there because
        // an answer is now stored.
        EXPECT_FALSE(shown("Canvas/TermsPnl"));
        engine().frame();
        EXPECT_TRUE(logged("scene loaded: Menu #2"));
        EXPECT_EQ(engine().log().count("scene loaded: Menu #2"), 2u);  // opened, then opened again by the answer
        EXPECT_FALSE(shown("Canvas/TermsPnl"));
        EXPECT_TRUE(shown("Canvas/MainPannel"));
    }
}

TEST_F(Prompts, ThePrivacyLinkOpensThePageAndLeavesTheQuestionOpen) {
    open("Menu");
    engine().frame();
    ASSERT_TRUE(click("Canvas/TermsPnl/Privacy"));
    EXPECT_EQ(Device::of(engine()).openedUrls(), std::vector<std::string>{server->baseUrl() + "/Quorvane_prpo.html"});
    // The panel goes away although nothing was answered. What brings it back on the next visit is
    // the missing Terms entry, so the link must not write one.
    EXPECT_FALSE(shown("Canvas/TermsPnl"));
    EXPECT_FALSE(prefs().hasKey("Terms"));
    engine().frame();
    EXPECT_EQ(engine().activeSceneName(), "Menu");
    engine().loadScene(2);  // the next visit asks again
    engine().frame();
    EXPECT_TRUE(shown("Canvas/TermsPnl"));
}

TEST(PrivacyPage, IsOnTheMakersServerWithItsSchemeHostAndPort) {
    struct Case {
        const char* base;
        const char* url;
    };
    // The second case shows that a path in the base is dropped, since /api/ is missing from the
    // result, and the third that the port is kept.
    for (Case c : {Case{"https://www.quorvane.example", "https://www.quorvane.example/Quorvane_prpo.html"},
                   Case{"https://www.quorvane.example/api/", "https://www.quorvane.example/Quorvane_prpo.html"},
                   Case{"http://127.0.0.1:8123", "http://127.0.0.1:8123/Quorvane_prpo.html"}}) {
        Settings s;
        s.declare("MakerWebBase", c.base);
        EXPECT_EQ(privacyPageUrl(s), c.url) << c.base;
    }
}

}  // namespace
}  // namespace qv::test
