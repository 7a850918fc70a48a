// The splash: version label, launch count, version check against the stand-in server, the two paths to the
// entry scene and the level-end interstitial.
#include "scene/SceneManager.h"
#include "shell/SplashScript.h"

#include "core/SceneObject.h"
#include "device/Device.h"
#include "online/Orvellum.h"
#include "support/GameFixture.h"
#include "support/NetTestSupport.h"

namespace qv::test {
namespace {

class Splash : public GameFixture {
protected:
    // Looked up on each call, since makeEngine and relaunch leave earlier pointers useless. Tests
    // also call it after the entry scene has loaded, so it relies on the SplashAds object
    // outliving its scene.
    SplashScript& splash() { return *engine().find("SplashAds")->get<SplashScript>(); }
    // The loader text after every frame while the splash's canvas exists.
    std::vector<std::string> precTexts(double seconds) {
        // The text is read before each frame runs, so what the last frame writes is not in the
        // result. Repeats are folded into one entry, and once the canvas is gone the frames go on
        // without adding anything.
        std::vector<std::string> texts;
        for (long i = 0; i < framesFor(seconds); ++i) {
            if (auto* p = engine().find("Canvas/Prec"))
                if (texts.empty() || texts.back() != p->get<Text>()->text) texts.push_back(p->get<Text>()->text);
            engine().frame();
        }
        return texts;
    }
};

TEST(LoaderPercent, WritesHalfAHundredthsWithoutTrailingZeros) {
    float v = 0;
    std::vector<std::string> got;
    for (int i = 0; i < 9; ++i) {
        // Adds up in float as a running loader does, so rounding errors build up and must not show
        // in the text. Each 0.05 is worth 2.5%: nine steps give 0.45 and 22.5%.
        v += 0.05f;
        got.push_back(loaderPercent(v));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"2.5%", "5%", "7.5%", "10%", "12.5%", "15%", "17.5%", "20%", "22.5%"}));
}

TEST_F(Splash, FirstLaunchCountsAndTakesTheNewUserPathToTheEntrySceneAt3s) {
    makeEngine();
    startRun();
    engine().frame();
    EXPECT_EQ(prefs().getInt("PlayCount"), 1);
    EXPECT_EQ(engine().find("Canvas/Version")->get<Text>()->text, "v 1.0");
    // Frames are 1/60 s apart and the first ran at 0 s, so these 179 frames end at 179/60 s and
    // the next one falls on 3 s exactly. The first step is already made by then, which is why the
    // list starts at 2.5% and not at 0%.
    auto texts = precTexts(3.0 - 1.0 / 60);  // up to the frame before the 3 s mark
    EXPECT_EQ(texts, (std::vector<std::string>{"2.5%", "5%", "7.5%", "10%", "12.5%", "15%"}));
    EXPECT_EQ(engine().activeSceneName(), "OurSplash");
    engine().frame();  // the frame at 3 s: one more step, then scene 1
    EXPECT_EQ(engine().activeSceneIndex(), 1);
    EXPECT_NEAR(lastFrame(), 3.0, 1e-9);
    EXPECT_EQ(loaderPercent(splash().loaderval), "17.5%");
    EXPECT_TRUE(logged("scene loaded: Entry #1"));
    EXPECT_EQ(adClient().counts().interstitialShows, 0);
    relaunch();
    engine().frame();
    EXPECT_EQ(prefs().getInt("PlayCount"), 2);
}

TEST_F(Splash, ReturningPlayerGetsAReadyInterstitialAtOnceWithoutCountingIt) {
    makeEngine();
    prefs().setString("Test1", "u-1001");
    startRun();
    // Has to come before the first frame, so that the splash finds the ad ready on its very first
    // look.
    readyInterstitial();
    engine().frame();
    EXPECT_EQ(adClient().counts().interstitialShows, 1);
    EXPECT_FALSE(adClient().isInterstitialReady());
    // AdPlaced is reached without an object and so is not tied to one engine. It stays at 0
    // because this path shows the ad without counting it, unlike GameOver, tested further down.
    EXPECT_EQ(Orvellum::AdPlaced, 0);
    runFor(20);
    EXPECT_EQ(adClient().counts().interstitialShows, 1);  // the countdown ended with the show
}

TEST_F(Splash, ReturningPlayerWithNoInterstitialGivesUpAt16s) {
    makeEngine({"ads_fill_seconds=60"});  // the interstitial asked for at 1 s is not ready within the 16 s
    prefs().setString("Test1", "ab");     // two characters count as linked
    startRun();
    // No frame has run yet, unlike in the new-user test, so the list starts with the 0% that
    // stands there beforehand.
    auto texts = precTexts(16.0);  // the frames before the 16 s mark
    EXPECT_EQ(texts, (std::vector<std::string>{"0%", "2.5%", "5%", "7.5%", "10%", "12.5%", "15%", "17.5%"}));
    EXPECT_EQ(engine().activeSceneName(), "OurSplash");
    engine().frame();  // 16 s: the eighth decrement, scene 1, and the loader's last step
    EXPECT_EQ(engine().activeSceneIndex(), 1);
    // Eight decrements that end at -1 mean the count set out from 7. The loader value checked next
    // is two steps of 2.5% above the last text collected, 17.5%.
    EXPECT_EQ(splash().Count, -1);
    EXPECT_EQ(loaderPercent(splash().loaderval), "22.5%");
}

// Steps of the splash's script that failed, as the engine logs them ("SplashScript.hook on 'SplashAds': ..." or
// "SplashScript sequence on 'SplashAds': ...").
std::vector<std::string> splashFailures(Engine& e) {
    std::vector<std::string> out;
    for (auto& l : e.log().lines())
        if (l.level == LogLevel::error && l.text.rfind("SplashScript", 0) == 0) out.push_back(l.text);
    return out;
}

TEST_F(Splash, ALinkedPlayerOfflineGoesOnAtOnceAndTheCountdownEndsQuietlyWithoutPullingThemBack) {
    // The port refuses connections, so the version check fails along with the ads. The object
    // stays in scope for the whole test to keep the port that way.
    RefusingPort port;
    makeEngine({"ads_network=false", "RewardApiBase=http://127.0.0.1:" + std::to_string(port.port())});
    prefs().setString("Test1", "u-1001");
    startRun();
    EXPECT_LT(secondsUntilScene("Menu", 3), 2);  // the first interstitial load fails and the splash is left
    // Runs beyond the 16 s mark, so the countdown reaches its end while the player is in the menu
    // and the splash's canvas is gone. Neither a second load of Entry nor a failed step may come
    // of that.
    runFor(20);
    EXPECT_EQ(engine().activeSceneName(), "Menu");
    EXPECT_EQ(engine().log().count("scene loaded: Entry #1"), 1u);
    EXPECT_EQ(splashFailures(engine()), std::vector<std::string>{});
}

// A failed interstitial load leaves the splash before the new player's 3 s timer; the timer must not load the entry
// scene a second time and pull the player back out of the menu.
TEST_F(Splash, ANewPlayerWithNoAdFillLeavesOnceAndTheTimerDoesNotLoadTheEntrySceneAgain) {
    makeEngine({"ads_fill=false"});
    startRun();
    EXPECT_LT(secondsUntilScene("Menu", 3), 3);
    // Carries on well past 3 s, when the new player's timer fires. The exact counts catch a reload
    // of Entry even if the player is back in the menu by the end.
    runFor(10);
    EXPECT_EQ(engine().activeSceneName(), "Menu");
    EXPECT_EQ(engine().log().count("scene loaded: Entry #1"), 1u);
    EXPECT_EQ(engine().log().count("scene loaded: Menu #2"), 1u);
}

struct UpdateLeft {
    const char* what;
    bool compulsory;
    double declineAt;  // the player declines the optional update then (0: never)
    const char* sceneAfter16s;
};

TEST_F(Splash, AnOptionalUpdatePromptShownBeforeTheEntrySceneIsReplacedByItAt16s) {
    for (UpdateLeft c : {UpdateLeft{"optional", false, 0, "Menu"}, UpdateLeft{"declined at 5 s", false, 5, "Menu"}}) {
        SCOPED_TRACE(c.what);
        // A new data folder for each pass, set before the engine is made, so that stored values
        // such as NoUpdate do not reach the next pass.
        data = std::make_unique<TempDir>();
        makeEngine({"ads_fill_seconds=60"});  // no interstitial within the countdown
        server->setVersionInfo("9.0", c.compulsory, true);
        prefs().setString("Test1", "u-1001");
        startRun();
        runFor(1);
        ASSERT_EQ(engine().activeSceneName(), c.compulsory ? "complasuryUpdate" : "Update_App");
        if (c.declineAt > 0) {
            // One second has already run, so declineAt - 1 more brings the game to the chosen
            // moment: 5 s is 1 + 4.
            runFor(c.declineAt - 1);
            ASSERT_TRUE(engine().find("Canvas/Panel/No_UpdateBtn")->get<Button>()->click());
            // secondsUntilScene gives the time since the run started, not since the call, which is
            // why the result is compared with declineAt itself. The tolerance of 0.05 s is three
            // frames, room for passing through Entry on the way to Menu.
            EXPECT_NEAR(secondsUntilScene("Menu", 1), c.declineAt, 0.05);
        } else {
            EXPECT_NEAR(secondsUntilScene("Entry", 16), 16.0, 1e-9);
        }
        runFor(20);
        EXPECT_EQ(engine().activeSceneName(), c.sceneAfter16s);
        EXPECT_EQ(engine().log().count("scene loaded: Entry #1"), 1u);
        EXPECT_EQ(splashFailures(engine()), std::vector<std::string>{});
    }
    // Back to 1.0, the version for which no update is offered.
    server->setVersionInfo("1.0", false, true);
}

// No timed load of the splash replaces the compulsory update, on either path: it stays until the player updates.
TEST_F(Splash, TheCompulsoryUpdateStaysOnScreen) {
    for (const char* userid : {"", "u-1001"}) {
        SCOPED_TRACE(*userid ? "returning player" : "new player");
        data = std::make_unique<TempDir>();
        makeEngine({"ads_fill_seconds=0"});  // an interstitial ready at once on the returning path
        server->setVersionInfo("9.0", true, true);
        prefs().setString("Test1", userid);
        startRun();
        runFor(1);
        ASSERT_EQ(engine().activeSceneName(), "complasuryUpdate");
        // Brings the run to 60 s, past both the 3 s timer of the new player and the 16 s countdown
        // of the returning one.
        runFor(59);
        EXPECT_EQ(engine().activeSceneName(), "complasuryUpdate");
        EXPECT_EQ(engine().log().count("scene loaded: Entry #1"), 0u);
        ASSERT_TRUE(engine().find("Canvas/Panel/UpdateBtn")->get<Button>()->click());
        runFor(1);
        EXPECT_EQ(engine().activeSceneName(), "complasuryUpdate");
        EXPECT_EQ(Device::of(engine()).openedUrls(),
                  std::vector<std::string>{"market://details?id=dadu.brindlecove.Quorvane"});
    }
    server->setVersionInfo("1.0", false, true);
}

// The other side of the limit from the 16 s test, where the two characters "ab" count as linked.
// The path taken shows in the time: 3 s here instead of 16 s.
TEST_F(Splash, OneCharacterUserIdIsANewUser) {
    makeEngine();
    prefs().setString("Test1", "a");
    startRun();
    EXPECT_NEAR(secondsUntilScene("Entry", 20), 3.0, 1e-9);
}

TEST_F(Splash, VersionCheckSendsItsFormAndHeadersInOrder) {
    // The captured server answers with an empty object, so the flag is absent from the reply. The
    // checks below expect that to be read as False.
    WireCapture wire("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    makeEngine({"RewardApiBase=http://127.0.0.1:" + std::to_string(wire.port())});
    startRun();
    runFor(0.1);
    auto reqs = wire.requests();
    ASSERT_EQ(reqs.size(), 1u);
    const std::string& raw = reqs[0];
    EXPECT_EQ(raw.rfind("POST /Game_apis/check_game_version HTTP/1.1\r\n", 0), 0u) << raw;
    // Skips the four bytes of the blank line and compares everything after it, so the order of the
    // form fields is fixed too, and nothing may follow them.
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "X-API-KEY=qowtrelam&package=dadu.brindlecove.Quorvane&vcode=1.0");
    std::size_t ct = raw.find("\r\nContent-Type: application/x-www-form-urlencoded; charset=utf-8\r\n");
    std::size_t cs = raw.find("\r\nClient-Service: qowtrelam\r\n");
    std::size_t ak = raw.find("\r\nAuth-Key: plixvantorude\r\n");
    // These stop the test before the order is compared. A header that is not found gives npos, the
    // largest size_t, and a missing last header would then pass as coming after the others. The
    // line breaks on both sides of each search text make it match a whole header line.
    ASSERT_NE(ct, std::string::npos);
    ASSERT_NE(cs, std::string::npos);
    ASSERT_NE(ak, std::string::npos);
    EXPECT_LT(ct, cs);
    EXPECT_LT(cs, ak);
    EXPECT_TRUE(logged("Post"));
    EXPECT_TRUE(logged("www.download: {}"));
    EXPECT_TRUE(logged("Data.api_call_flag: False"));
    EXPECT_EQ(prefs().getInt("api_call_flag"), 0);
    for (auto& l : engine().log().lines()) {
        EXPECT_EQ(l.text.find("qowtrelam"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("plixvantorude"), std::string::npos) << l.text;
    }
}

TEST_F(Splash, AnAnswerEchoingTheKeysIsLoggedWithEachKeyReplacedByItsName) {
    makeEngine();
    server->setFailure(reward::kVersionPath,
                       *reward::Failure::parse("body:{\"echo\":\"X-API-KEY=qowtrelam&Auth-Key=plixvantorude\"}"));
    startRun();
    runFor(1);
    server->clearFailure(reward::kVersionPath);
    // The answer is logged as it came, so a server that repeats the request would bring the keys
    // into the log. Each value is swapped for the name of its setting, and the rest of the text
    // stays unchanged.
    EXPECT_TRUE(logged("www.download: {\"echo\":\"X-API-KEY=ServerApiKey&Auth-Key=ServerAuthKey\"}"));
    for (auto& l : engine().log().lines()) {
        EXPECT_EQ(l.text.find("qowtrelam"), std::string::npos) << l.text;
        EXPECT_EQ(l.text.find("plixvantorude"), std::string::npos) << l.text;
    }
}

struct UpdateCase {
    const char* name;
    bool isUpdate, compulsory;
    // The stored NoUpdate value, 1 once the player has declined. It holds back the optional prompt
    // but has no effect on the compulsory one, as the second case shows.
    int noUpdate;
    const char* scene;  // loaded by the answer, "" for none
};

TEST_F(Splash, VersionAnswersStoreTheFlagAndMayOfferAnUpdate) {
    for (UpdateCase c :
         {UpdateCase{"compulsory", true, true, 0, "complasuryUpdate"},
          UpdateCase{"compulsory though declined", true, true, 1, "complasuryUpdate"},
          UpdateCase{"optional", true, false, 0, "Update_App"}, UpdateCase{"optional declined", true, false, 1, ""},
          UpdateCase{"none", false, false, 0, ""}}) {
        SCOPED_TRACE(c.name);
        makeEngine();
        server->setVersionInfo(c.isUpdate ? "9.0" : "1.0", c.compulsory, true);
        // Written on every pass, 0 included, because this loop does not set up a new data folder
        // and an earlier pass may have left a 1.
        prefs().setInt("NoUpdate", c.noUpdate);
        prefs().setString("Test1", "u-1001");  // the returning path loads nothing before 16 s
        startRun();
        runFor(1);
        EXPECT_EQ(prefs().getInt("api_call_flag"), 1);
        EXPECT_EQ(engine().activeSceneName(), *c.scene ? c.scene : "OurSplash");
        EXPECT_TRUE(logged("Data.api_call_flag: True"));
    }
}

TEST_F(Splash, AnAnswerWithTheFlagFalseStoresZero) {
    makeEngine();
    server->setVersionInfo("1.0", false, false);
    prefs().setInt("api_call_flag", 1);  // what an earlier run stored
    prefs().setString("Test1", "u-1001");
    startRun();
    runFor(1);
    // A missing entry could also read as 0, so the key must be shown to exist. Starting from 1
    // makes sure that the zero was written by this run.
    ASSERT_TRUE(prefs().hasKey("api_call_flag"));
    EXPECT_EQ(prefs().getInt("api_call_flag"), 0);
    EXPECT_TRUE(logged("Data.api_call_flag: False"));
}

TEST_F(Splash, FailedOrUnreadableVersionAnswersStoreNothing) {
    makeEngine();
    // The server would order a compulsory update if its normal answer got through, so staying on
    // OurSplash below shows that the failed answer was not acted on.
    server->setVersionInfo("9.0", true, true);
    struct Case {
        const char* mode;
        const char* logLine;
    };
    for (Case c : {Case{"http500", "HTTP/1.1 500 Internal Server Error"},
                   Case{"empty", "response not read: empty response"}, Case{"not-object", ""}}) {
        SCOPED_TRACE(c.mode);
        server->setFailure(reward::kVersionPath, *reward::Failure::parse(c.mode));
        // Without a new folder, a flag stored in an earlier pass could make the hasKey check fail
        // for the wrong reason.
        data = std::make_unique<TempDir>();
        makeEngine();
        prefs().setString("Test1", "u-1001");
        startRun();
        runFor(1);
        EXPECT_FALSE(prefs().hasKey("api_call_flag"));
        EXPECT_EQ(engine().activeSceneName(), "OurSplash");
        if (*c.logLine) { EXPECT_TRUE(logged(c.logLine)); }
    }
    server->clearFailures();
}

TEST_F(Splash, ARefusedConnectionOnlyLogsTheError) {
    RefusingPort port;
    makeEngine({"RewardApiBase=http://127.0.0.1:" + std::to_string(port.port())});
    startRun();
    runFor(1);
    EXPECT_FALSE(prefs().hasKey("api_call_flag"));
    bool errorLine = false;
    // Leaves out the first letter so that both "Connect" and "connect" match, whatever the wording
    // of the system's error.
    for (auto& l : engine().log().lines()) errorLine = errorLine || l.text.find("onnect") != std::string::npos;
    EXPECT_TRUE(errorLine);
    // Still 3.0 although one second has run, since the time is counted from the start of the run.
    EXPECT_NEAR(secondsUntilScene("Entry", 5), 3.0, 1e-9);  // the new-user path goes on regardless
}

TEST_F(Splash, GameOverShowsAReadyInterstitialAndCountsIt) {
    makeEngine();
    startRun();
    engine().frame();
    // Called first with no ad ready: it logs an error and leaves the count at 0. The second call
    // shows the ad and raises the count to 1, and that line is logged at error level too.
    splash().GameOver();
    EXPECT_TRUE(logged("Ad Not Ready", LogLevel::error));
    EXPECT_EQ(Orvellum::AdPlaced, 0);
    readyInterstitial();
    splash().GameOver();
    EXPECT_EQ(Orvellum::AdPlaced, 1);
    EXPECT_TRUE(logged("AdPlaced: 1", LogLevel::error));
    EXPECT_EQ(adClient().counts().interstitialShows, 1);
}

TEST(Intro, HidesItsPanelAt5sAndMovesOnAt8s) {
    TestEngine t(gameRegistry(), QV_SCENES_DIR);
    Engine& e = *t;
    SceneManager::of(e).loadSceneText(R"({"objects":[{"name":"Intro","components":[{"type":"sene","panal1":"Panel"}]},
                                   {"name":"Panel"}]})",
                                      "intro");
    SceneObject* panel = e.find("Panel");
    // Frames run at 0, 1/60 and so on, so 5 s is 300 frames, the last at 299/60 s. The single
    // frame after it falls on 5 s. The next 179 frames end at 479/60 s, and the last frame falls
    // on 480/60, which is 8 s.
    e.runFor(5.0);  // frames up to the 5 s mark
    EXPECT_TRUE(panel->shown());
    e.frame();
    EXPECT_FALSE(panel->shown());
    e.runFor(3.0 - 1.0 / 60);
    EXPECT_EQ(e.activeSceneName(), "intro");
    e.frame();
    EXPECT_EQ(e.activeSceneName(), "Entry");
}

}  // namespace
}  // namespace qv::test
