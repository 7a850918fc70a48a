// A session recorded with --record and replayed headless from the recording ends in the same saved state with the
// same log.
#include "Replay.h"
#include "replay/PlayScript.h"
#include "replay/Recorder.h"
#include "support/TestEngine.h"
#include "ui/Widgets.h"

namespace qv::test {
namespace {

// Links a refer id (typing, clicks), accepts the terms, picks level 1 through the menu's buttons once its loading
// overlay has gone, pauses the game with its button, closes the ad that brings and resumes, gets an app pause
// notice, changes a setting and drives (held and changed input).
const char* const kSession = R"({"at":4,"type":"Orvellum.ReferID","text":"ABCD"}
{"at":4,"click":"Canvas/OrvellumPnl/Submit"}
{"at":5,"click":"Canvas/ConfirmPnl/Confirm"}
{"at":5.5,"click":"Canvas/TermsPnl/Yes"}
{"at":9,"click":"Canvas/MainPannel/Play"}
{"at":10,"click":"Canvas/vechal_selction/Select"}
{"at":11,"click":"Canvas/level_selection/Levels/Level1"}
{"at":15,"click":"Canvas/Instrction_Penal/Ok"}
{"at":15.5,"click":"Canvas/PauseButton"}
{"at":15.8,"ad":"close"}
{"at":16,"click":"Canvas/Pause_penal/Resume"}
{"at":16,"drive":{"throttle":0.6},"for":5.4}
{"at":21.4,"drive":{"brake":1}}
{"at":24.5,"drive":{"throttle":0.6}}
{"at":27.9,"drive":{"brake":1}}
{"at":29,"set":"ads_network","value":false}
{"at":31.5,"drive":{"throttle":0.6}}
{"at":33,"pause":true}
{"at":33.5,"pause":false}
{"at":48,"drive":{}}
)";

TEST(RecordAndReplay, AScriptedSessionReplaysHeadlessToTheSameStateAndLog) {
    TempDir d;
    std::ofstream(d.path() / "accounts.json") << R"({"ABCD": {"userid": "u-1001", "user_name": "Ann"}})";
    RewardServerProcess server({"--accounts", (d.path() / "accounts.json").string()});
    ASSERT_GT(server.port(), 0);
    std::ofstream(d.path() / "session.jsonl") << kSession;
    const auto recording = d.path() / "session-recorded.jsonl";

    RunResult recorded = runAndRead("--headless --fast --quiet --run-for 50 --script " +
                                        (d.path() / "session.jsonl").string() + " --record " + recording.string() +
                                        " --set RewardApiBase=" + server.baseUrl() +
                                        " --set MakerWebBase=" + server.baseUrl() +
                                        " --set installed_apps=com.orvellumapp --set today=2024-03-07",
                                    d.path() / "data", d.path() / "session.log");
    EXPECT_EQ(recorded.prefs.value("Test1", ""), "u-1001");  // linked
    EXPECT_NE(recorded.log.find("scene loaded: Game Play"), std::string::npos) << recorded.log;
    EXPECT_EQ(recorded.log.find("session.jsonl:"), std::string::npos) << "a line of the session failed\n"
                                                                      << recorded.log;

    const std::string text = slurp(recording);
    for (const char* line :
         {R"({"at":4.0,"frame":240,"type":"Canvas/OrvellumPnl/ReferID#InputField","text":"ABCD"})",
          R"({"at":15.5,"frame":930,"click":"Canvas/PauseButton"})", R"({"at":15.8,"frame":948,"ad":"close"})",
          // a hold ends after the frame it runs out in, so its release takes effect in the next
          R"({"at":21.4,"frame":1284,"drive":{"brake":0.0,"steer":0.0,"throttle":0.0}})",
          R"({"at":29.0,"frame":1740,"set":"ads_network","value":false})", R"({"at":33.0,"frame":1980,"pause":true})",
          "# run ended: {\"at\":50.0,\"frame\":3000}"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.rfind("# quorvane ", 0), 0u) << text;
    EXPECT_NE(text.find("\"installed_apps\":[\"com.orvellumapp\"]"), std::string::npos) << text;

    expectSameRun(recorded, recording, replay(recording, d.path()), d.path());
}

// The hardest level, with traffic, walkers and gates, driven by the autopilot from the level pick.
TEST(RecordAndReplay, ALevelTheAutopilotCompletedIsCompletedByItsRecordingWithTheAutopilotOff) {
    TempDir d;
    std::ofstream(d.path() / "level15.jsonl") << R"({"at":4,"call":"Main_Menu.Play"}
{"at":5,"call":"Main_Menu.select"}
{"at":6,"call":"Main_Menu.Select_Level","arg":15}
{"at":8,"call":"Game_ui.Instruction_Ok"}
{"at":8,"autopilot":true}
)";
    const auto recording = d.path() / "level15-recorded.jsonl";
    RunResult recorded = runAndRead("--headless --fast --quiet --run-for 250 --set today=2024-03-07 --script " +
                                        (d.path() / "level15.jsonl").string() + " --record " + recording.string(),
                                    d.path() / "data", d.path() / "level15.log");
    ASSERT_NE(recorded.log.find("autopilot: level 15 completed"), std::string::npos) << recorded.log;
    EXPECT_EQ(recorded.prefs.value("score", 0), 200);
    const std::string text = slurp(recording);
    EXPECT_NE(text.find(R"(# {"at":8.0,"frame":480,"set":"autopilot","value":true} (not replayed))"), std::string::npos)
        << text.substr(0, 2000);

    RunResult replayed = replay(recording, d.path());
    EXPECT_EQ(replayed.log.find("autopilot:"), std::string::npos) << "the replay drove by itself";
    EXPECT_EQ(replayed.prefs.value("score", 0), 200);
    EXPECT_EQ(replayed.prefs.value("Unlock", 0), recorded.prefs.value("Unlock", -1));
    expectSameRun(recorded, recording, replayed, d.path());
}

TEST(RecordAndReplay, SecretSettingsAreNamedButNotWritten) {
    TempDir d;
    std::ofstream(d.path() / "s.jsonl") << R"({"at":0,"set":"ServerApiKey","value":"set-in-the-script"})";
    auto r = run("--headless --fast --quiet --run-for 0.1 --data-dir " + (d.path() / "data").string() +
                 " --set ServerAuthKey=auth-from-the-command-line --set platform=android --script " +
                 (d.path() / "s.jsonl").string() + " --record " + (d.path() / "rec.jsonl").string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::string text = slurp(d.path() / "rec.jsonl");
    EXPECT_EQ(text.find("auth-from-the-command-line"), std::string::npos) << text;
    EXPECT_EQ(text.find("set-in-the-script"), std::string::npos) << text;
    EXPECT_NE(text.find("(secrets; give them again): ServerAuthKey"), std::string::npos) << text;
    EXPECT_NE(text.find("\"platform\":\"android\""), std::string::npos) << text;
    EXPECT_TRUE(scriptLines(text).empty()) << text;  // the secret's set line is a comment
}

// A click the replay may send elsewhere is still replayed: the warning goes into a comment, not the line.
TEST(RecordAndReplay, AClickThatCarriesAWarningIsReplayed) {
    TestEngine t;
    const auto file = t.dir.path() / "rec.jsonl";
    {
        Recorder recorder(file.string(), *t, gameRegistry().defaultSettings());
        t->createObject("Go", &t->createObject("Canvas")).add<Button>();
        ASSERT_TRUE(t->createObject("Go", &t->createObject("Canvas")).add<Button>().click());
    }
    const std::string text = slurp(file);
    EXPECT_NE(text.find("# warning: 'Canvas/Go' finds another object first"), std::string::npos) << text;
    try {
        PlayScript script = PlayScript::load(file.string(), gameRegistry().defaultSettings());
        ASSERT_EQ(script.lines().size(), 1u) << text;
        EXPECT_EQ(script.lines()[0].action.value("click", ""), "Canvas/Go") << text;
    } catch (const ScriptError& e) { ADD_FAILURE() << e.what() << "\n" << text; }
}

}  // namespace
}  // namespace qv::test
