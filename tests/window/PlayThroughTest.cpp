// The game in a window, played by taps where a player's finger goes: through the splash and the terms, the menu,
// a red truck and level 1, the instructions, then driving; the screenshots of the menu, the vehicle page and the
// HUD are read back where the layout puts its panels, buttons and timer.
#include <filesystem>
#include <regex>

#include "support/TestEngine.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

bool accent(const unsigned char* c) { return c[0] > 220 && c[1] > 110 && c[1] < 170 && c[2] < 70; }
bool darkPanel(const unsigned char* c) { return c[0] < 100 && c[1] < 100 && c[2] < 110 && c[2] >= c[0]; }
bool light(unsigned char r, unsigned char g, unsigned char b) { return r > 210 && g > 210 && b > 200; }
bool healthGreen(const unsigned char* c) { return c[0] < 110 && c[1] > 170 && c[2] > 90 && c[2] < 170; }

std::string rgb(const unsigned char* c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Light pixels (text) inside a rectangle of the reference.
long lightIn(const Picture& p, double x0, double y0, double x1, double y1) {
    long n = 0;
    for (double y = y0; y < y1; y += 1)
        for (double x = x0; x < x1; x += 1) {
            const unsigned char* c = p.at(x, y);
            n += light(c[0], c[1], c[2]) ? 1 : 0;
        }
    return n;
}
long redIn(const Picture& p, double x0, double y0, double x1, double y1) {
    long n = 0;
    for (double y = y0; y < y1; y += 2)
        for (double x = x0; x < x1; x += 2) { n += isRed(p.at(x, y)) ? 1 : 0; }
    return n;
}

// The terms come first on a fresh install; answering them opens the menu again behind its 3 s overlay.
const EarlyRuns::Future playRun = EarlyRuns::add([](WindowRun& r) {
    writeScript(r.dir.path() / "play.jsonl",
                "{\"at\":3.5,\"tap\":[816,508]}\n"  // Accept
                "{\"at\":7,\"screenshot\":\"menu.png\"}\n"
                "{\"at\":7.2,\"tap\":[248,304]}\n"   // Play
                "{\"at\":7.6,\"tap\":[1160,360]}\n"  // next: red
                "{\"at\":8.2,\"screenshot\":\"vehicle.png\"}\n"
                "{\"at\":8.4,\"tap\":[1072,632]}\n"  // Select
                "{\"at\":8.8,\"tap\":[336,210]}\n"   // level 1
                "{\"at\":11,\"tap\":[640,510]}\n"    // the instructions' Start
                "{\"at\":11.2,\"key\":\"Up\",\"for\":2}\n"
                "{\"at\":13.5,\"screenshot\":\"hud.png\"}\n");
    r.result = runWindowed(r.dir.path(),
                           "--fast --run-for 13.6 --set gl_debug=true --set ads_fill=false "
                           "--data-dir data --log game.log --script play.jsonl");
});

class PlayThrough : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
        run_ = playRun.get();
        ASSERT_EQ(run_->result.code, 0) << run_->result.out;
    }
    Picture shot(const char* name) const { return Picture(run_->dir.path() / name); }
    std::string log() const { return slurp(run_->dir.path() / "game.log"); }
    std::shared_ptr<const WindowRun> run_;
};

TEST_F(PlayThrough, TapsTakeThePlayerFromTheMenuIntoLevel1WithARedTruck) {
    const std::string l = log();
    EXPECT_NE(l.find("normal red\n"), std::string::npos) << l;
    EXPECT_TRUE(std::regex_search(l, std::regex(R"(engine scene loaded: Game Play #3\n)"))) << l;
    auto prefs = run("prefs --data-dir '" + (run_->dir.path() / "data").string() + "'");
    EXPECT_NE(prefs.out.find("\"Levels\":1"), std::string::npos) << prefs.out;
    EXPECT_NE(prefs.out.find("\"Terms\":\"accepted\""), std::string::npos) << prefs.out;
    EXPECT_EQ(l.find("GL error"), std::string::npos) << l;
}

TEST_F(PlayThrough, TheMenuShowsItsPanelWithThePlayButtonInTheAccent) {
    Picture p = shot("menu.png");
    ASSERT_TRUE(p.loaded());
    EXPECT_TRUE(accent(p.at(100, 280))) << rgb(p.at(100, 280));   // Play, inside its face
    EXPECT_TRUE(darkPanel(p.at(60, 640))) << rgb(p.at(60, 640));  // the main panel's lower corner
    EXPECT_FALSE(darkPanel(p.at(900, 60))) << "right of the panel the scene shows";
    EXPECT_GT(lightIn(p, 72, 92, 424, 160), 800) << "the title is drawn";
    EXPECT_GT(lightIn(p, 72, 380, 424, 460), 200) << "the Shop label is drawn";
}

TEST_F(PlayThrough, TheVehiclePageShowsItsArrowsSelectAndTheTruckInRed) {
    Picture p = shot("vehicle.png");
    ASSERT_TRUE(p.loaded());
    EXPECT_TRUE(accent(p.at(930, 600))) << rgb(p.at(930, 600));       // Select
    EXPECT_TRUE(darkPanel(p.at(1160, 320))) << rgb(p.at(1160, 320));  // the next arrow of the middle step
    EXPECT_TRUE(darkPanel(p.at(120, 320))) << rgb(p.at(120, 320));    // the previous arrow
    EXPECT_GT(lightIn(p, 320, 32, 960, 112), 1000) << "the page's title";
    EXPECT_GT(redIn(p, 200, 150, 1080, 720), 400) << "the truck is painted red";
}

TEST_F(PlayThrough, TheHudShowsTheTimerWithTheHealthBarInItsPillAndTheControls) {
    Picture p = shot("hud.png");
    ASSERT_TRUE(p.loaded());
    EXPECT_TRUE(darkPanel(p.at(552, 56))) << rgb(p.at(552, 56));  // the timer's pill
    EXPECT_GT(lightIn(p, 560, 30, 720, 82), 300) << "the timer text is drawn";
    EXPECT_TRUE(healthGreen(p.at(640, 87))) << rgb(p.at(640, 87));    // in the pill, under the time
    EXPECT_TRUE(darkPanel(p.at(72, 30))) << rgb(p.at(72, 30));        // pause, top left
    EXPECT_TRUE(darkPanel(p.at(1180, 496))) << rgb(p.at(1180, 496));  // the accelerator, bottom right
    EXPECT_TRUE(darkPanel(p.at(108, 544))) << rgb(p.at(108, 544));    // steer left, bottom left
    EXPECT_FALSE(accent(p.at(480, 480))) << "the instructions' Start button is gone";
}

}  // namespace
}  // namespace qv::test
