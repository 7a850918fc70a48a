// Settings and play scripts: bad input is refused naming the key or the line; good lines act at their time.
#include <fstream>

#include "Runner.h"
#include "device/Device.h"
#include "replay/PlayScript.h"
#include "support/Probe.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// Feeds setting assignments and play script text to their parsers, then lets parsed scripts drive
// an engine. The refusal tests are tables: a row's input must throw, and the error text must
// contain the row's fragment. The timing tests parse a script against the engine's own settings,
// call runDue from the before-frame callback, step frames, and read the effect from Probe fields,
// label text, settings and the log.
struct SettingCase {
    const char* assignment;
    const char* message;
};

TEST(Settings, BadKeysAndValuesAreRefusedNamingTheKey) {
    // "lots" and 1.5 fail as not being whole numbers, while 0 is one and fails the range check
    // instead. 2026-02-30 has the right shape but is no day of the calendar, and the last row has
    // no "=" at all.
    for (SettingCase c : {SettingCase{"nope=1", "unknown setting 'nope'"},
                          SettingCase{"http_max_body=lots", "setting 'http_max_body' takes a whole number"},
                          SettingCase{"http_max_body=1.5", "setting 'http_max_body' takes a whole number"},
                          SettingCase{"http_max_body=0", "setting 'http_max_body': must be greater than 0"},
                          SettingCase{"today=2026-02-30", "setting 'today': expected a date"},
                          SettingCase{"platform=ios", "setting 'platform': expected \"desktop\" or \"android\""},
                          SettingCase{"platform", "expected KEY=VALUE"}}) {
        try {
            // Reaching the next line means nothing was thrown, so the row fails there rather than
            // passing silently.
            runSettings("", {c.assignment});
            ADD_FAILURE() << c.assignment << " accepted";
        } catch (const SettingsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(Settings, FileThenCommandLineInThatOrder) {
    TempDir d;
    auto file = d.path() / "s.json";
    std::ofstream(file) << R"({"platform":"android","today":"2026-03-07"})";
    // Both sources give "today" and the command line wins. "platform" comes from the file alone
    // and must survive the override, so the merge goes key by key.
    Settings s = runSettings(file.string(), {"today=2026-12-31"});
    EXPECT_EQ(s.getString("platform"), "android");
    EXPECT_EQ(s.getString("today"), "2026-12-31");
    // Opening the file again truncates it, and the temporary stream closes at the end of the
    // statement, so the next call reads a number where text is required.
    std::ofstream(file) << R"({"today":7})";
    EXPECT_THROW(runSettings(file.string(), {}), SettingsError);
}

TEST(PlayScripts, BadLinesAreRefusedWithTheirNumber) {
    Settings s = probeRegistry().defaultSettings();
    struct Case {
        const char* text;
        const char* message;
    };
    // Blank lines count towards the reported number: two of them put the bad line at script:3.
    // 4294967297 is 2^32 + 1, which a 32-bit integer cannot hold. The autopilot row is well formed
    // and is refused because these settings come from the probe registry.
    for (Case c :
         {Case{"{\"at\":1,\"call\":\"A.b\"}\nnot json", "script:2: not a JSON object"},
          Case{"\n\n{\"call\":\"A.b\"}", "script:3: needs \"at\""},
          Case{"{\"at\":-1,\"click\":\"X\"}", "script:1: needs \"at\""},
          Case{"{\"at\":1,\"call\":\"Ab\"}", "script:1: \"call\" must be \"Class.operation\""},
          Case{"{\"at\":1,\"call\":\"A.b\",\"click\":\"X\"}", "script:1: needs exactly one action"},
          Case{"{\"at\":1,\"call\":\"A.b\",\"arg\":4294967297}", "script:1: \"arg\": number out of range"},
          Case{"{\"at\":1,\"type\":\"A.b\"}", "script:1: \"type\" needs a \"text\""},
          Case{"{\"at\":1,\"set\":\"nope\",\"value\":1}", "script:1: unknown setting 'nope'"},
          Case{"{\"at\":1,\"set\":\"platform\",\"value\":3}", "script:1: setting 'platform' takes text"},
          Case{"{\"at\":1,\"click\":\"X\",\"for\":2}", "script:1: unknown key \"for\""},
          Case{"{\"at\":1,\"frame\":-1,\"click\":\"X\"}", "script:1: \"frame\" must be a frame number"},
          Case{"{\"at\":1,\"frame\":2.5,\"click\":\"X\"}", "script:1: \"frame\" must be a frame number"},
          Case{"{\"at\":1,\"type\":\"Canvas#\",\"text\":\"x\"}", "script:1: \"type\" must be"},
          Case{"{\"at\":1,\"ad\":\"open\"}", "script:1: \"ad\" must be \"close\""},
          Case{"{\"at\":1,\"login\":true}", "script:1: \"login\" must be \"confirm\""},
          Case{"{\"at\":1,\"autopilot\":1}", "script:1: \"autopilot\" must be true or false"},
          Case{"{\"at\":1,\"autopilot\":true}", "script:1: this game has no autopilot"},
          Case{"{\"at\":1,\"screenshot\":\"a.png\"}",
               "script:1: \"screenshot\" needs the window; it is refused with --headless"},
          Case{"{\"at\":1,\"tap\":[640,360]}", "script:1: \"tap\" needs the window; it is refused with --headless"},
          Case{"{\"at\":1,\"key\":\"F12\"}", "script:1: \"key\" needs the window; it is refused with --headless"}}) {
        try {
            PlayScript::parse(c.text, s);
            ADD_FAILURE() << c.text;
        } catch (const ScriptError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(PlayScripts, TheAutopilotLineSwitchesItOnAndOff) {
    // Needs the game's registry, since with the probe registry's settings an autopilot line is
    // refused at parsing.
    TestEngine t(gameRegistry());
    Engine& e = *t;
    auto script = PlayScript::parse("{\"at\":0.5,\"autopilot\":true}\n{\"at\":1,\"autopilot\":false}", e.settings());
    e.setBeforeFrame([&] { script.runDue(e, e.clock().realTime()); });
    EXPECT_FALSE(e.settings().getBool("autopilot"));
    e.runFor(0.6);
    EXPECT_TRUE(e.settings().getBool("autopilot"));
    e.runFor(0.5);
    EXPECT_FALSE(e.settings().getBool("autopilot"));
}

TEST(PlayScripts, LinesActAtTheirTime) {
    TestEngine t(probeRegistry(), QV_TEST_SCENES_DIR);
    Engine& e = *t;
    e.startRun();
    auto script = PlayScript::parse(R"(
{"at":0.5,"call":"Probe.Take","arg":9}
{"at":0.5,"type":"Probe.text","text":"typed"}
{"at":1,"click":"Canvas/Hi"}
{"at":1.5,"set":"platform","value":"android"}
{"at":2,"pause":true}
# comments and blank lines are skipped
{"at":2,"call":"Probe.Fly"}
)",
                                    e.settings());
    // The callback holds the script by reference, so the script has to stay in scope for as long
    // as frames run.
    e.setBeforeFrame([&] { script.runDue(e, e.clock().realTime()); });
    auto& probe = *e.find("Keeper")->get<Probe>();  // the first shown Probe
    e.runFor(0.5);                                  // frames that start before 0.5 s
    EXPECT_EQ(probe.lastArg, 0);
    // At 60 frames a second this is the 31st frame, the first to start at 0.5 s, so both lines due
    // then run before it.
    e.frame();
    EXPECT_EQ(probe.lastArg, 9);
    EXPECT_EQ(e.find("Canvas/Label")->get<Text>()->text, "hello");  // Keeper has no text field set
    // Sixty more frames take in the one starting at 1.5 s, so the click and the platform change
    // have both happened.
    e.runFor(1.0);
    EXPECT_EQ(e.find("A")->get<Probe>()->lastText, "hi");
    EXPECT_EQ(Device::of(e).platform(), "android");
    e.runFor(1.0);
    // Two of the lines failed, yet the script still finishes: a failed line is logged and passed
    // over, and the later ones run.
    EXPECT_TRUE(script.finished());
    auto& j = Probe::journal();
    EXPECT_NE(std::find(j.begin(), j.end(), "A.pause"), j.end());
    EXPECT_TRUE(e.log().contains("script:8: Probe has no operation Fly", LogLevel::error));
    EXPECT_TRUE(e.log().contains("script:3: Probe.text is not a text field", LogLevel::error));
}

// A recording's lines carry the frame they ran in; "at" is then only for reading.
TEST(PlayScripts, ALineWithAFrameRunsJustBeforeThatFrame) {
    TestEngine t(probeRegistry(), QV_TEST_SCENES_DIR);
    Engine& e = *t;
    e.startRun();
    // The two keys are set against each other: by "at", the first line would run at once and the
    // second not within this test. The frame 3 line also stands before the frame 2 line, so file
    // order does not decide either.
    auto script = PlayScript::parse(R"({"at":0,"frame":3,"call":"Probe.Take","arg":5}
{"at":9,"frame":2,"type":"Canvas/Label#Text","text":"typed"})",
                                    e.settings());
    e.setBeforeFrame([&] { script.runDue(e, e.clock().realTime()); });
    auto& probe = *e.find("Keeper")->get<Probe>();
    // Frames are numbered from 0, so this runs frames 0 and 1 and neither line is due yet.
    e.runFor(2 * Engine::kFrame);
    EXPECT_EQ(e.find("Canvas/Label")->get<Text>()->text, "hello");
    e.frame();  // frame 2
    EXPECT_EQ(e.find("Canvas/Label")->get<Text>()->text, "typed");
    EXPECT_EQ(probe.lastArg, 0);
    e.frame();  // frame 3
    EXPECT_EQ(probe.lastArg, 5);
}

}  // namespace
}  // namespace qv::test
