// A session played in the window, recorded with --record, replays headless to the same saved state and log.
#include "app/Replay.h"
#include "core/SceneObject.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"
#include "ui/Layout.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

// "[X,Y]": the centre of a UI object as its scene lays it out, in the 1280x720 reference, where a player taps it.
std::string centreOf(const std::string& scene, const std::string& path) {
    TestEngine t(gameRegistry(), QV_SCENES_DIR);
    SceneManager::of(*t).loadSceneNow(scene);
    const SceneObject* found = nullptr;
    t->forEachObject([&](SceneObject& o) {
        if (!found && o.path() == path) found = &o;
    });
    EXPECT_TRUE(found && found->get<Layout>()) << scene << " lays out no " << path;
    if (!found) return "[0,0]";
    UiRect r = uiRectOf(*found);
    return "[" + std::to_string(std::lround(r.x + r.w / 2)) + "," + std::to_string(std::lround(r.y + r.h / 2)) + "]";
}

std::string tap(double at, const std::string& scene, const std::string& path) {
    return "{\"at\":" + std::to_string(at) + ",\"tap\":" + centreOf(scene, path) + "}\n";
}

// Accepts the terms, picks the truck and level 1 and starts it by tapping the buttons, drives with the arrow keys,
// the space bar and a tap on the accelerator, and pauses once with Escape (no ads load, so none covers the game).
TEST(RecordedWindowSession, ReplaysHeadlessToTheSameSavedStateAndLog) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    const std::string session = tap(4, "Menu", "Canvas/TermsPnl/Yes") +  // the menu loads again, with its overlay
                                tap(7.2, "Menu", "Canvas/MainPannel/Play") +
                                tap(7.7, "Menu", "Canvas/vechal_selction/Select") +
                                tap(8.2, "Menu", "Canvas/level_selection/Levels/Level1") +  // play loads 1.5 s on
                                tap(11.2, "Game Play", "Canvas/Instrction_Penal/Ok") +
                                R"({"at":11.5,"key":"Up","for":1.5}
{"at":12,"key":"Left","for":0.5}
{"at":13.1,"key":"Space","for":0.5}
{"at":13.8,"key":"Escape"}
{"at":14.3,"key":"Escape"}
)" + tap(14.6, "Game Play", "Canvas/race") +
                                R"({"at":15,"key":"Up","for":0.5}
)";
    writeScript(dir.path() / "session.jsonl", session);
    const auto recording = dir.path() / "recorded.jsonl";
    Result played =
        runWindowed(dir.path(),
                    "--fast --quiet --run-for 16 --set today=2024-03-07 --set ads_fill=false --data-dir data "
                    "--log session.log --script session.jsonl --record " +
                        recording.string());
    ASSERT_EQ(played.code, 0) << played.out;
    RunResult recorded{played,
                       nlohmann::json::parse(run("prefs --data-dir " + (dir.path() / "data").string()).out, nullptr,
                                             false),
                       slurp(dir.path() / "session.log")};

    const std::string text = slurp(recording);
    for (const char* click : {"Canvas/TermsPnl/Yes", "Canvas/MainPannel/Play", "Canvas/vechal_selction/Select",
                              "Canvas/level_selection/Levels/Level1", "Canvas/Instrction_Penal/Ok",
                              "Canvas/PauseButton", "Canvas/Pause_penal/Resume"})
        EXPECT_NE(text.find("\"click\":\"" + std::string(click) + "\""), std::string::npos) << click << "\n" << text;
    for (const char* drive : {R"("steer":-1.0,"throttle":1.0)", R"("brake":1.0,"steer":0.0,"throttle":0.0)"})
        EXPECT_NE(text.find(drive), std::string::npos) << drive << "\n" << text;
    for (const char* windowOnly : {"\"tap\"", "\"key\"", "\"screenshot\""})
        EXPECT_EQ(text.find(windowOnly), std::string::npos) << windowOnly << "\n" << text;
    EXPECT_NE(recorded.log.find("scene loaded: Game Play"), std::string::npos) << recorded.log;

    expectSameRun(recorded, recording, replay(recording, dir.path()), dir.path());
}

}  // namespace
}  // namespace qv::test
