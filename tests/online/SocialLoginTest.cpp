// The social login on the entry scene: the SDK's initialisation, login outcomes, the profile query and the one
// profile upload to the maker's server, with the simulated SDK driven by settings.
#include "EntryFixture.h"
#include "services/SocialLogin.h"

namespace qv::test {
namespace {

using reward::Failure;

// Drives the login panel against a simulated SDK and checks the greeting, stored values, SDK
// calls, uploads and active scene. A press opens the SDK's screens; a completed login stores
// "isfb_Login" and queries the profile; a complete profile is greeted and stored, then uploaded
// unless "TestFB" is already 1. A "Success" answer to the upload sets "TestFB" and moves on to
// scene 2. Each enterLogin makes a new engine and with it a new SDK, so sdk() looks it up at each
// call.
class SocialLoginTest : public EntryFixture {
protected:
    SimulatedSocialLogin& sdk() { return engine().system<SimulatedSocialLogin>(); }
    // The entry scene with the login panel in reach (unlinked, companion app installed). The reward-link offer
    // the scene then shows is drawn over the login panel and would take its presses; these tests are about the
    // login, so the offer is put away first.
    void enterLogin(std::vector<std::pair<std::string, nlohmann::json>> stored = {},
                    std::vector<std::string> set = {}) {
        set.push_back(kInstalled);
        enter(stored, set);
        engine().frame();
        engine().find("Canvas/OrvellumPnl")->setShown(false);
    }
    // Presses login and lets the SDK's screens, the profile query and the upload run their course.
    void logIn() {
        click("Canvas/Fb_Pnl/Login");
        // Covers the login screens and then the profile query, with 0.1 s left for the frames in
        // which the upload is sent and answered.
        runFor(SimulatedSocialLogin::kGraphSeconds + engine().settings().getDouble("login_screen_seconds") + 0.1);
    }
    std::vector<reward::Fields> uploads() {
        std::vector<reward::Fields> out;
        for (auto& r : requestsTo(reward::kProfilePath)) out.push_back(r.form);
        return out;
    }
};

TEST_F(SocialLoginTest, InitialisationReportsAnActivationOrLogsThatItFailed) {
    enterLogin();
    EXPECT_TRUE(sdk().initialised());
    EXPECT_EQ(sdk().counts().activations, 1);
    EXPECT_FALSE(logged("Coudn't init"));
    // Loading the scene again does not initialise the SDK a second time but does report another
    // activation.
    engine().loadScene(1);  // created again: already initialised
    runFor(0.1);
    EXPECT_EQ(sdk().counts().initialisations, 1);
    EXPECT_EQ(sdk().counts().activations, 2);

    enterLogin({}, {"login_init_fails=true"});
    EXPECT_FALSE(sdk().initialised());
    EXPECT_EQ(sdk().counts().activations, 0);
    EXPECT_TRUE(logged("Coudn't init"));
}

TEST_F(SocialLoginTest, ALoginGreetsStoresUploadsOnceAndGoesToTheMenu) {
    enterLogin();
    // Stored after entering, because an id of two or more characters at the gate would send the
    // player to scene 2 before a login is possible.
    prefs().setString("Test1", "u-1001");  // linked meanwhile through the panel
    click("Canvas/Fb_Pnl/Login");
    EXPECT_EQ(sdk().askedPermissions(), (std::vector<std::string>{"public_profile", "email"}));
    engine().frame();
    EXPECT_EQ(engine().gameSpeed(), 0);  // the SDK's screens cover the game
    runFor(2);
    EXPECT_EQ(engine().gameSpeed(), 1);
    EXPECT_EQ(prefs().getString("isfb_Login"), "done");  // before the profile has come
    EXPECT_TRUE(logged("public_profile"));
    EXPECT_TRUE(logged("email"));
    ASSERT_EQ(sdk().queries().size(), 1u);
    EXPECT_EQ(sdk().queries()[0].path, "me?fields=name,email");
    EXPECT_EQ(sdk().queries()[0].method, GraphMethod::get);
    EXPECT_TRUE(sdk().queries()[0].form.empty());
    EXPECT_FALSE(prefs().hasKey("fbName"));

    // Stops in the very frame that stores the profile, so the scene can be checked before the
    // upload's answer moves it on.
    ASSERT_TRUE(runUntil([&] { return prefs().hasKey("fbName"); }, 1));
    EXPECT_EQ(engine().activeSceneIndex(), 1);  // the upload's answer comes a frame later
    EXPECT_EQ(text("Canvas/Fb_Pnl/FB_Name"), "Welcome Ann Exampleann@example.com");
    EXPECT_EQ(prefs().getString("fbName"), "Ann Example");
    EXPECT_EQ(prefs().getString("fbMail"), "ann@example.com");
    EXPECT_EQ(prefs().getString("id"), "1000001");
    EXPECT_TRUE(logged("fbName: Ann Example"));
    engine().frame();
    ASSERT_EQ(uploads().size(), 1u);
    // user_id is the reward id from "Test1"; the SDK's own id, stored under "id", travels as
    // fuser_id.
    EXPECT_EQ(uploads()[0], (reward::Fields{{"user_id", "u-1001"},
                                            {"auth_key", "qowtrelam"},
                                            {"gameid", "1"},
                                            {"package", "dadu.brindlecove.Tessaline"},
                                            {"name", "Ann Example"},
                                            {"email", "ann@example.com"},
                                            {"fuser_id", "1000001"}}));
    EXPECT_EQ(requestsTo(reward::kProfilePath)[0].headers,  // no reward-server headers
              (reward::Fields{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}));
    EXPECT_TRUE(logged("200"));
    EXPECT_TRUE(logged("fb Data.msg: Success"));
    EXPECT_EQ(prefs().getInt("TestFB"), 1);
    EXPECT_EQ(engine().activeSceneIndex(), 2);
}

TEST_F(SocialLoginTest, TheUploadSendsTheRewardIdOnlyFromThreeCharacters) {
    // The limit is in characters: "äb" is three bytes but two characters, so a single space is
    // sent in its place.
    for (auto [stored, sent] :
         {std::pair{"", " "}, std::pair{"ab", " "}, std::pair{"äb", " "}, std::pair{"abc", "abc"}}) {
        SCOPED_TRACE(stored);
        enterLogin();
        prefs().setString("Test1", stored);
        logIn();
        ASSERT_EQ(uploads().size(), 1u);
        EXPECT_EQ(uploads()[0][0], (std::pair<std::string, std::string>{"user_id", sent}));
    }
}

TEST_F(SocialLoginTest, ALoginThatDoesNotLogInStoresNotAndStays) {
    for (const char* outcome : {"cancel", "error"}) {
        SCOPED_TRACE(outcome);
        enterLogin({}, {std::string("login_outcome=") + outcome});
        logIn();
        EXPECT_EQ(prefs().getString("isfb_Login"), "not");
        EXPECT_TRUE(sdk().queries().empty());
        // The speed is 0 while the SDK's screens are up; it has to come back without a login too,
        // or game time would stand still.
        EXPECT_EQ(engine().gameSpeed(), 1);
        EXPECT_EQ(engine().activeSceneIndex(), 1);
    }
}

TEST_F(SocialLoginTest, AProfileWithoutNameEmailAndIdStopsEverything) {
    // Each setting spoils one part: no email permission, no name, no id, or a failed query. The
    // login itself worked, hence "done", but when one part is missing, the parts that did come are
    // not stored either.
    for (const char* set : {"login_permissions=public_profile", "login_name=", "login_id=", "login_graph_error=gone"}) {
        SCOPED_TRACE(set);
        enterLogin({}, {set});
        logIn();
        EXPECT_EQ(prefs().getString("isfb_Login"), "done");
        EXPECT_EQ(text("Canvas/Fb_Pnl/FB_Name"), "");
        for (const char* key : {"fbName", "fbMail", "id"}) EXPECT_FALSE(prefs().hasKey(key)) << key;
        EXPECT_TRUE(uploads().empty());
        runFor(1);
        EXPECT_EQ(engine().activeSceneIndex(), 1);
    }
}

TEST_F(SocialLoginTest, AfterASuccessfulUploadALoginOnlyGreetsAndStores) {
    enterLogin({{"TestFB", 1}, {"fbName", "Old"}}, {"login_name=Ann", "login_email=a@b.example"});
    logIn();
    EXPECT_EQ(text("Canvas/Fb_Pnl/FB_Name"), "Welcome Anna@b.example");
    EXPECT_EQ(prefs().getString("fbName"), "Ann");
    // With "TestFB" at 1 nothing is uploaded, and since the upload's answer is what changes the
    // scene after a login, the player stays until Skip.
    EXPECT_TRUE(uploads().empty());
    runFor(1);
    EXPECT_EQ(engine().activeSceneIndex(), 1);
    click("Canvas/Fb_Pnl/Skip");
    engine().frame();
    EXPECT_EQ(engine().activeSceneIndex(), 2);
}

struct UploadFailure {
    const char* mode;
    bool toMenu;
    const char* logLine;
};

TEST_F(SocialLoginTest, AFailedUploadLeavesItForTheNextLogin) {
    // An HTTP error or an unexpected msg still moves on to scene 2, while a body that cannot be
    // read leaves the player here. In all three rows "TestFB" is not set, so the next login
    // uploads again.
    for (UploadFailure f : {UploadFailure{"http500", true, "fb error: HTTP/1.1 500 Internal Server Error"},
                            UploadFailure{"msg:Nope", true, "fb Data.msg: Nope"},
                            UploadFailure{"empty", false, "response not read: empty response"}}) {
        SCOPED_TRACE(f.mode);
        enterLogin();
        server->setFailure(reward::kProfilePath, *Failure::parse(f.mode));
        logIn();
        EXPECT_EQ(prefs().getInt("TestFB"), 0);
        EXPECT_TRUE(logged(f.logLine));
        engine().frame();
        EXPECT_EQ(engine().activeSceneIndex(), f.toMenu ? 2 : 1);
    }
}

TEST_F(SocialLoginTest, SkipPlayAndLogout) {
    enterLogin();
    click("Canvas/Fb_Pnl/Skip");
    engine().frame();
    EXPECT_EQ(prefs().getString("isfb_Login"), "done");
    EXPECT_EQ(engine().activeSceneIndex(), 2);

    // The upload counts as done, so the login stays on this scene and Logout can be pressed.
    enterLogin({{"TestFB", 1}});
    logIn();
    ASSERT_TRUE(sdk().loggedIn());
    click("Canvas/Fb_Pnl/Logout");
    EXPECT_FALSE(sdk().loggedIn());
    // Logging out ends the SDK's session but leaves the stored profile and the upload mark, so a
    // later login would not upload again.
    for (const char* key : {"fbName", "fbMail", "id", "TestFB"}) EXPECT_TRUE(prefs().hasKey(key)) << key;
    click("Canvas/Fb_Pnl/Play");
    engine().frame();
    EXPECT_EQ(engine().activeSceneIndex(), 2);
}

}  // namespace
}  // namespace qv::test
