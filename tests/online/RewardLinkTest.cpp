// The entry gate and the reward-app link: when the panel is offered, the refer-id check against the stand-in
// server with each of its answers, and what stays stored through confirm, edit and skip.
#include "EntryFixture.h"
#include "support/NetTestSupport.h"

namespace qv::test {
namespace {

using reward::Failure;

// Enters the scene with chosen stored values and settings, works its panels by path and checks
// labels, requests, the active scene and the stored id. The way through runs from the gate, which
// looks at "Test1" and then at the installed apps, by submit and the server's answer to the
// confirm panel, and on to scene 2. The id is written under "Test1" as soon as a good answer
// arrives, so confirm, edit and skip leave it alone.
class RewardLink : public EntryFixture {};

struct EntryCase {
    const char* name;
    const char* storedId;
    std::vector<std::string> set;
    bool offered;         // the panel is shown and the scene stays
    bool installedTest;   // the package manager was asked
    const char* logLine;  // "" for none
};

TEST_F(RewardLink, EntryOffersThePanelOnlyToUnlinkedPlayersWithTheCompanionApp) {
    // The stored id is looked at first: "ab" is enough to go straight on without asking the
    // package manager, "a" is not. An error from the package manager counts as no app, so the
    // player goes on to scene 2 and the exception is logged.
    const EntryCase cases[] = {
        {"no id, app installed", "", {kInstalled}, true, true, ""},
        {"one-character id counts as not linked", "a", {kInstalled}, true, true, ""},
        {"two characters are linked: no installed test", "ab", {kInstalled}, false, false, ""},
        {"app missing", "", {}, false, true, ""},
        {"other apps only", "", {"installed_apps=com.other,com.more"}, false, true, ""},
        {"package manager raises",
         "",
         {kInstalled, "package_manager_error=binder died"},
         false,
         true,
         "exceptionbinder died"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter({{"Test1", c.storedId}}, c.set);
        EXPECT_EQ(shown("Canvas/OrvellumPnl"), c.offered);
        EXPECT_EQ(logged(" ********LaunchOtherApp "), c.installedTest);
        if (*c.logLine) { EXPECT_TRUE(logged(c.logLine)); }
        // Whether the panel shows is settled before any frame has run; the scene change needs
        // frames, so the index is read half a second later.
        runFor(0.5);
        EXPECT_EQ(engine().activeSceneIndex(), c.offered ? 1 : 2);
        EXPECT_NE(engine().find("Orvellum"), nullptr);  // kept in every case
        EXPECT_FALSE(shown("Canvas/ConfirmPnl"));
    }
}

TEST_F(RewardLink, ReferIdsShorterThanFourCharactersAreRefusedWithoutARequest) {
    enter({}, {kInstalled});
    engine().frame();
    submit("ABC");
    EXPECT_EQ(text("Canvas/OrvellumPnl/Error"), "Refer id Invalid Plz Check");
    EXPECT_TRUE(requestsTo(reward::kReferralPath).empty());
    // Length is counted in characters: a byte count would give 4 here and let the id through.
    submit("ÄBC");  // three characters, four bytes
    EXPECT_TRUE(requestsTo(reward::kReferralPath).empty());

    submit("ZZ Z");  // four characters are sent as typed
    auto sent = requestsTo(reward::kReferralPath);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, (reward::Fields{{"X-API-KEY", "qowtrelam"}, {"referid", "ZZ Z"}}));
    EXPECT_EQ(sent[0].headers, (reward::Fields{{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"},
                                               {"Client-Service", "qowtrelam"},
                                               {"Auth-Key", "plixvantorude"}}));
}

struct AnswerCase {
    const char* name;
    const char* referId;
    const char* failure;  // failure mode of the referral endpoint, "" for none
    const char* error;    // the error label afterwards
    const char* stored;   // "Test1" afterwards
    bool confirm;
};

TEST_F(RewardLink, EachReferralAnswerHasItsMessage) {
    // An HTTP error wins over the "Success" in its body, then a false status wins over "Success",
    // and then msg has to match exactly. An empty object ends at "Server Error" because its status
    // defaults to false. A body that gives no record leaves the label untouched.
    const AnswerCase cases[] = {
        {"known id", "ABCD", "", "", "u-1001", true},
        {"unknown id", "ZZZZ", "", "Refer id not Exist Plz Check", "", false},
        {"another msg", "ABCD", "msg:Nope", "Refer id not Exist Plz Check", "", false},
        {"lower-case success", "ABCD", "msg:success", "Refer id not Exist Plz Check", "", false},
        {"status false though Success", "ABCD", "status-false", "Server Error", "", false},
        {"empty object", "ABCD", "body:{}", "Server Error", "", false},
        {"HTTP error with a Success body", "ABCD", "http500", "Internet Problame", "", false},
        {"empty body", "ABCD", "empty", "", "", false},
        {"not an object", "ABCD", "not-object", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        enter({}, {kInstalled});
        // enter clears the server's failures, so the failure has to be set after it.
        if (*c.failure) server->setFailure(reward::kReferralPath, *Failure::parse(c.failure));
        engine().frame();
        submit(c.referId);
        EXPECT_EQ(text("Canvas/OrvellumPnl/Error"), c.error);
        EXPECT_EQ(prefs().getString("Test1"), c.stored);
        EXPECT_EQ(shown("Canvas/ConfirmPnl"), c.confirm);
        EXPECT_TRUE(shown("Canvas/OrvellumPnl"));
        if (c.confirm) { EXPECT_EQ(text("Canvas/ConfirmPnl/Name"), "Name:- Ann"); }
        EXPECT_EQ(engine().activeSceneIndex(), 1);
    }
}

TEST_F(RewardLink, ARefusedConnectionIsAnInternetProblem) {
    // Needed before enter, which takes the port's address as a setting. A connection that never
    // opens gets the same message as an HTTP error.
    RefusingPort port;
    enter({}, {kInstalled, "RewardApiBase=http://127.0.0.1:" + std::to_string(port.port())});
    engine().frame();
    submit("ABCD");
    EXPECT_EQ(text("Canvas/OrvellumPnl/Error"), "Internet Problame");
    EXPECT_FALSE(prefs().hasKey("Test1"));
}

TEST_F(RewardLink, TheIdIsStoredBeforeConfirmingAndKeptThroughEditAndSkip) {
    enter({}, {kInstalled});
    engine().frame();
    // Too short on purpose, to leave a message in the label; the accepted id that follows does not
    // clear it.
    submit("ABC");
    submit("ABCD");
    EXPECT_EQ(prefs().getString("Test1"), "u-1001");
    EXPECT_EQ(text("Canvas/OrvellumPnl/Error"), "Refer id Invalid Plz Check");  // earlier message stays

    click("Canvas/ConfirmPnl/Edit");
    EXPECT_EQ(text("Canvas/OrvellumPnl/ReferID"), "");
    EXPECT_TRUE(shown("Canvas/OrvellumPnl"));
    EXPECT_FALSE(shown("Canvas/ConfirmPnl"));
    EXPECT_EQ(prefs().getString("Test1"), "u-1001");

    submit("R2D2");  // a later success overwrites
    EXPECT_EQ(prefs().getString("Test1"), "u-2002");
    EXPECT_EQ(text("Canvas/ConfirmPnl/Name"), "Name:- Bob");
    click("Canvas/ConfirmPnl/Edit");
    click("Canvas/OrvellumPnl/Skip");
    engine().frame();
    EXPECT_EQ(engine().activeSceneIndex(), 2);
    EXPECT_EQ(prefs().getString("Test1"), "u-2002");

    // The data folder is kept, so the gate finds "u-2002" and the panel stays away even with the
    // app installed.
    reenter({kInstalled});  // linked now: no panel
    EXPECT_FALSE(shown("Canvas/OrvellumPnl"));
    engine().frame();
    EXPECT_EQ(engine().activeSceneIndex(), 2);
}

TEST_F(RewardLink, ConfirmAndSkipGoToTheMenuSkipStoringNothing) {
    for (const char* button : {"Canvas/ConfirmPnl/Confirm", "Canvas/OrvellumPnl/Skip"}) {
        SCOPED_TRACE(button);
        enter({}, {kInstalled});
        engine().frame();
        const bool confirming = std::string(button).find("Confirm") != std::string::npos;
        // The confirm panel opens after an accepted id, so the confirming round has to submit one
        // first; the skip round sends nothing.
        if (confirming) submit("ABCD");
        click(button);
        engine().frame();
        EXPECT_EQ(engine().activeSceneIndex(), 2);
        EXPECT_EQ(prefs().getString("Test1"), confirming ? "u-1001" : "");
    }
}

TEST_F(RewardLink, AnAnswerAfterTheEntrySceneWentStillStoresTheId) {
    enter({}, {kInstalled});
    engine().frame();
    // Done by hand because the submit helper also runs a frame, in which the answer would arrive
    // while the panels still exist.
    engine().find("Canvas/OrvellumPnl/ReferID")->get<InputField>()->text = "ABCD";
    click("Canvas/OrvellumPnl/Submit");
    engine().destroy(engine().find("Canvas"));  // as a scene change would, before the answer
    engine().frame();
    EXPECT_EQ(prefs().getString("Test1"), "u-1001");
    for (auto& l : engine().log().lines()) EXPECT_NE(l.level, LogLevel::error) << l.text;
}

}  // namespace
}  // namespace qv::test
