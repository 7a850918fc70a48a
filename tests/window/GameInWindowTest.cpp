// The whole game in a window from the splash: every scene on the way draws without a GL error, and the truck
// picked red is red in the gameplay view.
#include "support/TestEngine.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

TEST(GameInWindow, TheTruckPickedRedIsRedInPlayAndNoSceneHasAGlError) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    TempDir dir;
    writeScript(dir.path() / "red.jsonl",
                "{\"at\":1,\"screenshot\":\"splash.png\"}\n"
                "{\"at\":4,\"call\":\"Main_Menu.Play\"}\n"
                "{\"at\":4.5,\"call\":\"Main_Menu.next1\"}\n"
                "{\"at\":5,\"screenshot\":\"vehicle.png\"}\n"
                "{\"at\":5.5,\"call\":\"Main_Menu.select\"}\n"
                "{\"at\":6,\"call\":\"Main_Menu.Select_Level\",\"arg\":1}\n"
                "{\"at\":8,\"call\":\"Game_ui.Instruction_Ok\"}\n"
                "{\"at\":8.5,\"screenshot\":\"play.png\"}\n");
    Result r = runWindowed(dir.path(), "--fast --run-for 8.6 --set gl_debug=true --data-dir data --script red.jsonl");
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* scene : {"OurSplash", "Entry", "Menu", "Game Play"})
        EXPECT_NE(r.out.find(std::string("scene loaded: ") + scene), std::string::npos) << scene;
    EXPECT_EQ(r.out.find("GL error"), std::string::npos) << r.out;

    Picture play(dir.path() / "play.png");
    ASSERT_TRUE(play.loaded());
    long redMiddle = 0;
    for (int y = 240; y < 720; y += 2)
        for (int x = 400; x < 880; x += 2) {
            auto* c = play.at(x, y);
            redMiddle += isRed(c);
        }
    EXPECT_GT(redMiddle, 150) << "red pixels (of every other) in the middle of the gameplay view";
    auto* sky = play.at(640, 10);
    EXPECT_GT(sky[2], sky[0] + 20) << "sky at the top";
}

}  // namespace
}  // namespace qv::test
