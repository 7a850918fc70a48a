// The level editor in a window: F2 and --edit open it, a click in the view picks what it meets, F5 plays the level
// and F2 comes back to the edits; what was done is recorded as edit lines that replay headless.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/TestEngine.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

std::string slurp(const std::filesystem::path& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const EarlyRuns::Future editorRun = EarlyRuns::add([](WindowRun& r) {
    const auto& dir = r.dir.path();
    std::filesystem::copy(QV_SCENES_DIR, dir / "scenes", std::filesystem::copy_options::recursive);
    // The camera looks down at the loading bay, so the middle of the picture is on it.
    writeScript(dir / "edit.jsonl",
                "{\"at\":0.5,\"edit\":\"camera\",\"from\":[-70,22,-262],\"look\":[-84,1.5,-237.5]}\n"
                "{\"at\":0.6,\"tap\":[640,360]}\n"
                "{\"at\":1.0,\"screenshot\":\"picked.png\"}\n"
                "{\"at\":1.1,\"key\":\"F5\"}\n"
                "{\"at\":2.0,\"key\":\"F2\"}\n"
                "{\"at\":2.2,\"screenshot\":\"again.png\"}\n");
    r.result = runWindowed(dir,
                           "--edit 1 --fast --run-for 2.5 --set gl_debug=true --data-dir data --scenes scenes "
                           "--script edit.jsonl --record rec.jsonl");
});

TEST(EditorInWindow, AClickPicksTheBayF5PlaysAndF2ComesBackAndTheSessionReplaysHeadless) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = editorRun.get();
    const auto& dir = run->dir.path();
    const Result& r = run->result;
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("GL error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("editor: picked Levels/Level1/Load"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("scene loaded: Game Play"), std::string::npos) << r.out;
    const auto opened = r.out.find("editor: editing level 1");
    ASSERT_NE(opened, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("editor: editing level 1", opened + 1), std::string::npos) << "F2 opens it again\n" << r.out;
    const Picture picked(dir / "picked.png");
    ASSERT_TRUE(picked.loaded());
    // The inspector names the pick; the bay's trigger volume is drawn as a wire box in the editor's orange.
    EXPECT_GT(picked.count(
                  [](int red, int green, int blue) { return red > 230 && green > 130 && green < 190 && blue < 80; }),
              50);

    // The window's pick is recorded as the object picked: the recording replays headless to the same pick.
    const std::string rec = slurp(dir / "rec.jsonl");
    EXPECT_NE(rec.find(R"("edit":"pick","object":"Levels/Level1/Load")"), std::string::npos) << rec;
    const Result replay = runShell("cd '" + dir.string() + "' && " + std::string(QV_BIN_DIR) +
                                   "/quorvane --headless --edit 1 --fast --run-for 2.5 --data-dir data2 "
                                   "--scenes scenes --script rec.jsonl");
    EXPECT_EQ(replay.code, 0) << replay.out;
    EXPECT_NE(replay.out.find("editor: picked Levels/Level1/Load"), std::string::npos) << replay.out;
}

}  // namespace
}  // namespace qv::test
