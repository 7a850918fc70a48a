// The game executable as other tools use it: its options, its log file and the prefs command.
#include <regex>

#include "AppProcess.h"
#include "app/reward_server/RewardServer.h"
#include "support/TestEngine.h"

namespace qv::test {
namespace {

// Starts the built executable and judges it from outside, by its exit code, its merged output and
// the files it leaves behind. A test's runs share one temp folder, so state passes from run to run
// through the data folder, a copied scenes folder or a script written just before the start, and
// the prefs command reads the store back in a process of its own. Tests that need the web start a
// RewardServer inside the test process and pass its address with --set. Refused input must end in
// exit code 2, or for --edit in some nonzero code, with a message naming what was wrong.
TEST(Cli, VersionAndBadInputs) {
    auto v = run("--version");
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "quorvane 1.0\n");

    TempDir d;
    auto bad = run("--headless --fast --run-for 1 --quiet --data-dir " + d.path().string() + " --set nope=1");
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.out.find("unknown setting 'nope'"), std::string::npos) << bad.out;

    std::ofstream(d.path() / "s.jsonl") << "{\"at\":0,\"click\":\"X\"}\n{\"at\":\"soon\",\"click\":\"X\"}\n";
    auto script = run("--headless --fast --run-for 1 --quiet --data-dir " + d.path().string() + " --script " +
                      (d.path() / "s.jsonl").string());
    EXPECT_EQ(script.code, 2);
    EXPECT_NE(script.out.find("s.jsonl:2: needs \"at\""), std::string::npos) << script.out;
}

// --edit opens the level editor on its level (1 when it names none) in the gameplay scene, paused; a level the game
// does not have is refused by name.
TEST(Cli, EditOpensTheEditorOnItsLevel) {
    TempDir d;
    struct Case {
        const char* args;
        const char* line;
    };
    // In the last case the word after --edit is another option, which must not be taken for the
    // level's number: the level falls back to 1 and --fast still counts as an option.
    for (Case c : {Case{"--edit", "editor: editing level 1 (levels/Level1.json)"},
                   Case{"--edit 7", "editor: editing level 7 (levels/Level7.json)"},
                   Case{"--edit --fast", "editor: editing level 1 (levels/Level1.json)"}}) {
        // The case's words go last, so the plain --edit is also tried as the final word of the
        // command line, with nothing after it to read as a level.
        auto r = run(std::string("--headless --run-for 0.1 --data-dir ") + d.path().string() + " " + c.args);
        EXPECT_EQ(r.code, 0) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.args << "\n" << r.out;
        // OurSplash is the scene a plain run loads at 0.000, as the log file test below expects,
        // so finding its name here would mean the run went through the normal start first.
        EXPECT_EQ(r.out.find("OurSplash"), std::string::npos) << "straight into the level\n" << r.out;
    }
    auto bad = run("--headless --run-for 0.1 --data-dir " + d.path().string() + " --edit 16");
    EXPECT_NE(bad.code, 0);
    EXPECT_NE(bad.out.find("--edit"), std::string::npos) << bad.out;
}

// A run that ends with unsaved edits keeps them beside the level file and says where; the next --edit of that level
// offers them, and taking them back and saving writes them to the level. Kept edits never taken back are moved aside
// by the next run's, not overwritten; dropping them removes the file.
TEST(Cli, UnsavedEditsOutliveTheRunAndAreOfferedBack) {
    namespace fs = std::filesystem;
    TempDir d;
    // The runs edit and save a copy of the scenes, because the third one writes to the level file
    // and would otherwise change the source tree's own.
    fs::copy(QV_SCENES_DIR, d.path() / "scenes", fs::copy_options::recursive);
    // The suffix is added to the whole file name, giving Level1.json.unsaved in the same folder as
    // the level.
    const fs::path level = d.path() / "scenes/levels/Level1.json", kept = level.string() + ".unsaved";
    const std::string original = slurp(level);
    // Each call replaces the script but keeps the data and scenes folders, so the files on disk
    // are all that one run hands to the next. The 2 seconds leave time for actions at 1 and 1.5 to
    // happen before the run ends.
    auto edit = [&](const std::string& lines) {
        std::ofstream(d.path() / "s.jsonl") << lines;
        return run("--headless --fast --run-for 2 --edit 1 --data-dir " + (d.path() / "data").string() + " --scenes " +
                   (d.path() / "scenes").string() + " --script " + (d.path() / "s.jsonl").string());
    };
    // Both actions have the same time, so their order in the file matters: the move names no
    // object and works on the one picked before it.
    const std::string move =
        "{\"at\":1,\"edit\":\"pick\",\"name\":\"Load\"}\n{\"at\":1,\"edit\":\"move\",\"by\":[-5,0,0]}\n";
    const std::string keptLine = "editor: the run ended with unsaved edits of level 1 (levels/Level1.json): kept in " +
                                 kept.string() + ", offered when level 1 is opened again";
    const std::string offered = "editor: unsaved edits of level 1 were kept when a run ended, in " + kept.string();

    auto first = edit(move);
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find(keptLine), std::string::npos) << first.out;
    EXPECT_EQ(slurp(level), original) << "nothing saved";
    // Kept as text in memory, because the second run writes a new file at this path and the check
    // on the moved file needs the first run's content.
    const std::string edited = slurp(kept);
    EXPECT_NE(edited, original);
    EXPECT_NE(edited.find("\"name\": \"Load\""), std::string::npos);

    // Offered, not taken back, and new edits kept again: the earlier ones are moved aside.
    auto second = edit(move);
    EXPECT_NE(second.out.find(offered), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("editor: the edits kept earlier moved to " + kept.string() + ".1"), std::string::npos)
        << second.out;
    // Equal text shows that the earlier edits were moved whole, neither merged with the second
    // run's nor written again from the level.
    EXPECT_EQ(slurp(kept.string() + ".1"), edited);
    EXPECT_TRUE(fs::exists(kept));

    // Taken back and saved: the level has them, the kept file is gone, nothing is left to keep.
    fs::remove(kept.string() + ".1");
    // The save comes half a second after the recover and half a second before the end, so the run
    // finishes with nothing unsaved and must not print the line about keeping edits.
    auto third = edit("{\"at\":1,\"edit\":\"recover\"}\n{\"at\":1.5,\"edit\":\"save\"}\n");
    EXPECT_EQ(third.code, 0) << third.out;
    EXPECT_NE(third.out.find(offered), std::string::npos) << third.out;
    EXPECT_EQ(third.out.find("editor: the run ended with unsaved edits"), std::string::npos) << third.out;
    EXPECT_EQ(third.out.find(" error "), std::string::npos) << third.out;
    EXPECT_FALSE(fs::exists(kept));
    // From here on this is the level's expected content: the discard below has to leave the
    // recovered and saved edits in place, so it is compared with this text and not with the
    // original.
    const std::string saved = slurp(level);
    EXPECT_NE(saved, original);

    // Dropped: the file goes, the level stays as it was.
    edit(move);
    // Without a kept file the discard would have nothing to remove, and the check that the file is
    // gone would pass for the wrong reason.
    ASSERT_TRUE(fs::exists(kept));
    auto dropped = edit("{\"at\":1,\"edit\":\"discard\"}\n");
    EXPECT_NE(dropped.out.find("editor: dropped the edits kept in " + kept.string()), std::string::npos) << dropped.out;
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_EQ(slurp(level), saved);

    // Nothing kept: either action says so.
    auto none = edit("{\"at\":1,\"edit\":\"recover\"}\n");
    EXPECT_NE(none.out.find("no unsaved edits of level 1 were kept"), std::string::npos) << none.out;
}

TEST(Cli, LogFileLinesHaveTimeLevelAndText) {
    TempDir d;
    auto log = d.path() / "run.log";
    auto r = run("--headless --fast --run-for 0.5 --quiet --data-dir " + (d.path() / "data").string() + " --log " +
                 log.string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::stringstream lines(slurp(log));
    std::string line;
    // The match has to cover the whole line: seconds with exactly three decimals, one of three
    // level words, a space, then text that may be empty.
    std::regex shape(R"(^\d+\.\d{3} (normal|error|engine) .*$)");
    int count = 0;
    bool loaded = false;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_TRUE(std::regex_match(line, shape)) << line;
        loaded = loaded || line == "0.000 engine scene loaded: OurSplash #0";
    }
    // A missing or empty log reads as an empty string and skips the loop, so the count is what
    // makes that a failure.
    EXPECT_GT(count, 0);
    EXPECT_TRUE(loaded);
}

TEST(Cli, FrameTimesFileHasOneLinePerFrame) {
    TempDir d;
    auto times = d.path() / "frames.txt";
    auto r = run("--headless --fast --run-for 0.5 --quiet --data-dir " + (d.path() / "data").string() +
                 " --frame-times " + times.string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::stringstream lines(slurp(times));
    std::string line;
    // The columns are the frame's number, its game time in seconds with three decimals, and three
    // measured times with one decimal: the whole frame, the physics steps in it, and Bullet's
    // share of those steps.
    std::regex shape(R"(^(\d+) (\d+\.\d{3}) (\d+\.\d) (\d+\.\d) (\d+\.\d)$)");
    int frame = 0;
    while (std::getline(lines, line)) {
        ++frame;
        std::smatch m;
        // This stops the test at a bad line, since the groups would be empty and std::stoi would
        // throw on the first of them.
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(std::stoi(m[1]), frame);
        char at[32];
        // Frames count from 1 but time starts at 0, at 60 frames a second: frame 1 is at 0.000,
        // frame 2 at 0.017 and frame 30 at 29/60, which prints as 0.483.
        std::snprintf(at, sizeof at, "%.3f", (frame - 1) / 60.0);
        EXPECT_EQ(m[2].str(), at);
        EXPECT_LE(std::stod(m[4]), std::stod(m[3])) << "the steps are part of the frame";
        EXPECT_LE(std::stod(m[5]), std::stod(m[4])) << "Bullet's part is part of the steps";
    }
    // Half a second at 60 frames a second gives 30 frames, so the frame that would start at 0.500
    // is not run.
    EXPECT_EQ(frame, 30);

    auto bad = run("--headless --fast --run-for 0.1 --quiet --data-dir " + (d.path() / "data").string() +
                   " --frame-times " + (d.path() / "no-such-dir" / "f.txt").string());
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.out.find("cannot write the frame-times file"), std::string::npos) << bad.out;
}

TEST(Cli, PrefsCommandPrintsAndEditsTheSavedState) {
    TempDir d;
    std::string dir = " --data-dir " + d.path().string();
    EXPECT_EQ(run("prefs" + dir + " set-int score 2000").code, 0);
    // The single quotes are for the shell that run() starts: they make the two words one argument
    // and do not become part of the value.
    EXPECT_EQ(run("prefs" + dir + " set-string Test1 'ab c'").code, 0);
    EXPECT_EQ(run("prefs" + dir + " set-int NoUpdate 1").code, 0);
    EXPECT_EQ(run("prefs" + dir + " delete NoUpdate").code, 0);
    auto shown = run("prefs" + dir);
    EXPECT_EQ(shown.code, 0);
    // The keys are printed in byte order, not in the order they were set, so the capital T comes
    // before the small s. NoUpdate, set and then deleted, leaves no trace.
    EXPECT_EQ(shown.out, "{\"Test1\":\"ab c\",\"score\":2000}\n");
    // The first value is one more than 2147483647, the largest 32-bit signed integer; the second
    // has a letter after its digits; the third reaches the program as an empty argument.
    for (const char* badValue : {"2147483648", "12x", "''"}) {
        auto bad = run("prefs" + dir + " set-int score " + badValue);
        EXPECT_EQ(bad.code, 2) << badValue;
    }
    EXPECT_EQ(run("prefs" + dir).out, "{\"Test1\":\"ab c\",\"score\":2000}\n");
}

TEST(Cli, ADataFolderThatCanNeverHoldAStoreIsRefusedAtStartNamingIt) {
    TempDir d;
    const auto file = d.path() / "file";
    std::ofstream(file) << "not a folder";
    // One path is an existing file and the other lies below that file, so neither can be made into
    // a folder.
    for (const auto& folder : {file, file / "data"}) {
        SCOPED_TRACE(folder.string());
        for (const char* command : {"--headless --fast --quiet --run-for 1", "prefs"}) {
            SCOPED_TRACE(command);
            const auto r = run(std::string(command) + " --data-dir " + folder.string());
            EXPECT_EQ(r.code, 2);
            EXPECT_NE(r.out.find("quorvane: the data folder " + folder.string() + " is "), std::string::npos) << r.out;
            // Both sides are truth values that must agree: for the path below the file the message
            // has to name the file in the way, and for the file itself that phrase must be absent.
            EXPECT_EQ(r.out.find(file.string() + ", which is a file") == std::string::npos, folder == file) << r.out;
            // An empty object would tell the caller that the store was read and holds nothing.
            EXPECT_EQ(r.out.find("{}"), std::string::npos) << r.out;
        }
    }
    EXPECT_EQ(slurp(file), "not a folder");
}

TEST(Cli, ThePrefsCommandThatCannotReadTheStoreSaysWhyInsteadOfPrintingNothingSaved) {
    TempDir d;
    const std::string dir = " --data-dir " + d.path().string();
    ASSERT_EQ(run("prefs" + dir + " set-int score 1200").code, 0);
    // One descriptor to spare (3; those inherited above the limit stay out of the way): the store opens, its log not.
    const auto r = run("prefs" + dir, "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4; ");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("quorvane: Prefs: cannot open " + (d.path() / "prefs.sqlite3").string()), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("{"), std::string::npos) << r.out;
    EXPECT_EQ(run("prefs" + dir).out, "{\"score\":1200}\n");  // and the store is as it was
}

TEST(Cli, HeadlessRunsAgainstTheStandInServerCountLaunchesAndStoreTheFlag) {
    reward::RewardServer server;
    ASSERT_TRUE(server.start());
    TempDir d;
    std::string args = "--headless --fast --run-for 1 --quiet --data-dir " + d.path().string() +
                       " --set RewardApiBase=" + server.baseUrl();
    ASSERT_EQ(run(args).code, 0);
    // The prefs command is a second process, so it sees only what the game had written to the
    // store by the time it exited.
    EXPECT_EQ(run("prefs --data-dir " + d.path().string()).out, "{\"PlayCount\":1,\"api_call_flag\":1}\n");
    ASSERT_EQ(run(args).code, 0);
    EXPECT_EQ(run("prefs --data-dir " + d.path().string()).out, "{\"PlayCount\":2,\"api_call_flag\":1}\n");
    // Two launches and two prefs commands leave two requests in all.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(Cli, APlayScriptPicksTheTruckColourAndALevel) {
    reward::RewardServer server;
    ASSERT_TRUE(server.start());
    TempDir d;
    // The menu call at 6 leads to the level scene at 7.500, so the run has to last longer than
    // that; it is given 8 seconds.
    std::ofstream(d.path() / "pick.jsonl") << "{\"at\":5,\"call\":\"Main_Menu.next1\"}\n"
                                              "{\"at\":6,\"call\":\"Main_Menu.Select_Level\",\"arg\":3}\n";
    std::string dir = " --data-dir " + (d.path() / "data").string();
    auto r = run("--headless --fast --run-for 8 --quiet" + dir + " --log " + (d.path() / "run.log").string() +
                 " --script " + (d.path() / "pick.jsonl").string() + " --set RewardApiBase=" + server.baseUrl() +
                 " --set MakerWebBase=" + server.baseUrl());
    ASSERT_EQ(r.code, 0) << r.out;
    std::string log = slurp(d.path() / "run.log");
    // The newlines on both sides make the search match one complete line, time and level included,
    // and not a part of a longer one.
    EXPECT_NE(log.find("\n5.000 normal red\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\n7.500 engine scene loaded: Game Play #3\n"), std::string::npos) << log;
    // Parsing lets the test look at one key without depending on what else the run saved.
    auto saved = nlohmann::json::parse(run("prefs" + dir).out);
    EXPECT_EQ(saved["Levels"], 3);
}

TEST(Cli, TheLevelScriptPlaysLevel1ToTheEnd) {
    reward::RewardServer server;
    ASSERT_TRUE(server.start());
    TempDir d;
    auto script = std::filesystem::path(QV_SCENES_DIR).parent_path() / "tools" / "level1.jsonl";
    std::string dir = " --data-dir " + (d.path() / "data").string();
    auto r = run("--headless --fast --run-for 95 --quiet" + dir + " --script " + script.string() +
                 " --set RewardApiBase=" + server.baseUrl() + " --set MakerWebBase=" + server.baseUrl());
    ASSERT_EQ(r.code, 0) << r.out;
    // Read back through the command after the game has exited, so the level, unlock and score
    // checked here are the saved ones.
    auto saved = nlohmann::json::parse(run("prefs" + dir).out);
    EXPECT_EQ(saved["Levels"], 1);
    EXPECT_EQ(saved["Unlock"], 1);
    EXPECT_EQ(saved["score"], 200);
}

}  // namespace
}  // namespace qv::test
