// The game in a window on a virtual display: what it draws, read back from its screenshots, and the input and
// tools only the window has.
#include <fstream>
#include <regex>

#include "render/ScreenshotTool.h"
#include "support/TestEngine.h"
#include "window/Window.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

bool grass(unsigned char r, unsigned char g, unsigned char b) { return g > r + 20 && g > b + 20; }
bool skyBlue(unsigned char r, unsigned char, unsigned char b) { return b > r + 20 && b > 180; }
bool magenta(unsigned char r, unsigned char g, unsigned char b) { return r > 200 && g < 80 && b > 200; }

// Mean x of the red pixels, in pixels.
double redCentre(const Picture& p) {
    double sum = 0;
    long n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned char* c = &p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
            if (isRed(c)) {
                sum += x;
                ++n;
            }
        }
    return n ? sum / n : -1;
}

// One run in the test yard (tests/window/scenes): a red truck on a road, a house, a tank, a walker, a translucent
// zone, a plain trigger and a hidden magenta box; the chase camera, a side camera on the screenshot tool.
const EarlyRuns::Future yardRun = EarlyRuns::add([](WindowRun& r) {
    writeScript(r.dir.path() / "yard.jsonl",
                "{\"at\":0.5,\"screenshot\":\"chase.png\"}\n"
                "{\"at\":0.6,\"key\":\"F10\"}\n"
                "{\"at\":0.7,\"screenshot\":\"side-before.png\"}\n"
                "{\"at\":0.8,\"key\":\"F12\"}\n"
                "{\"at\":0.85,\"key\":\"F12\"}\n"  // most often in the same second
                "{\"at\":1,\"key\":\"Up\",\"for\":1.5}\n"
                "{\"at\":2.5,\"screenshot\":\"side-after.png\"}\n"
                "{\"at\":2.52,\"key\":\"F10\"}\n");
    r.result = runWindowed(r.dir.path(),
                           "--fast --run-for 2.6 --set gl_debug=true --data-dir data "
                           "--scenes " QV_WINDOW_SCENES_DIR " --script yard.jsonl");
});

class YardInWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
        run_ = yardRun.get();
        ASSERT_EQ(run_->result.code, 0) << run_->result.out;
    }
    fs::path file(const char* name) const { return run_->dir.path() / name; }
    const std::string& out() const { return run_->result.out; }
    std::shared_ptr<const WindowRun> run_;
};

TEST_F(YardInWindow, ChaseViewShowsSkyAboveGrassAndTheRedTruckAhead) {
    Picture p(file("chase.png"));
    ASSERT_TRUE(p.loaded());
    EXPECT_EQ(p.width, 1280);
    EXPECT_EQ(p.height, 720);
    for (double x : {40.0, 640.0, 1240.0}) {
        auto* top = p.at(x, 20);
        EXPECT_TRUE(skyBlue(top[0], top[1], top[2])) << "sky at " << x;
    }
    for (double x : {40.0, 1240.0}) {
        auto* ground = p.at(x, 600);
        EXPECT_TRUE(grass(ground[0], ground[1], ground[2])) << "grass at " << x;
    }
    auto* truck = p.at(640, 430);
    EXPECT_TRUE(isRed(truck)) << int(truck[0]) << "," << int(truck[1]) << "," << int(truck[2]);
}

TEST_F(YardInWindow, HiddenModelsAreNotDrawnAndNoGlErrorIsLogged) {
    Picture p(file("chase.png"));
    ASSERT_TRUE(p.loaded());
    EXPECT_EQ(p.count(magenta), 0);
    EXPECT_EQ(out().find("GL error"), std::string::npos) << out();
    EXPECT_EQ(out().find(" error "), std::string::npos) << out();
}

TEST_F(YardInWindow, SoundPlaysThroughSdlAudio) {
    EXPECT_NE(out().find("engine sound: dummy"), std::string::npos) << out();
}

TEST_F(YardInWindow, ScreenshotToolSavesItsCameraAtTheSizeMultiplier) {
    std::vector<fs::path> shots;
    if (fs::exists(file("Screenshots")))
        for (auto& e : fs::directory_iterator(file("Screenshots"))) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 2u) << "two presses, two pictures\n" << out();
    for (const fs::path& shot : shots) {
        EXPECT_TRUE(std::regex_match(shot.filename().string(),
                                     std::regex(R"(Yard_SideCamera_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d(-2)?\.png)")))
            << shot;
        Picture p(shot);
        EXPECT_EQ(p.width, 2560);
        EXPECT_EQ(p.height, 1440);
    }
}

TEST_F(YardInWindow, TheToolsCameraKeyStepsThroughItsCamerasBackToTheGamesOwn) {
    const std::string side = "screenshot tool: showing SideCamera", game = "screenshot tool: showing the game's camera";
    ASSERT_NE(out().find(side), std::string::npos) << out();
    EXPECT_NE(out().find(game, out().find(side)), std::string::npos) << out();
}

// A picture's file stays in the tool's folder whatever the names hold, and a second picture in the same second is
// a file of its own.
TEST(ScreenshotTool, NamesAFileOfItsOwnInItsFolder) {
    TempDir d;
    ScreenshotTool tool;
    tool.prefix = "../Yard/x";
    const std::string stamp = "2026-12-25_07-30-00";
    const fs::path first = tool.shotFile(d.path(), "Side/Camera", stamp);
    EXPECT_EQ(first, d.path() / ("___Yard_x_Side_Camera_" + stamp + ".png"));
    std::ofstream(first) << "png";
    const fs::path second = tool.shotFile(d.path(), "Side/Camera", stamp);
    EXPECT_EQ(second, d.path() / ("___Yard_x_Side_Camera_" + stamp + "-2.png"));
    std::ofstream(second) << "png";
    EXPECT_EQ(tool.shotFile(d.path(), "Side/Camera", stamp).filename().string(),
              "___Yard_x_Side_Camera_" + stamp + "-3.png");
    tool.prefix = "";
    EXPECT_EQ(tool.shotFile(d.path(), "", stamp).filename().string(), "View_View_" + stamp + ".png");

    for (auto [given, used] : {std::pair{2, 2}, {1, 1}, {0, 1}, {-3, 1}}) {
        tool.sizeMultiplier = given;
        EXPECT_EQ(tool.scale(), used) << "multiplier " << given;
    }
}

// A script's tap lands at the same place of the window whatever its size and shape.
TEST(ScriptTap, LandsWhereTheReferencePointIsInTheWindow) {
    struct Case {
        int width, height, x, y;
    };
    for (const Case& c :
         {Case{1280, 720, 1208, 72}, {640, 360, 604, 36}, {1000, 1000, 944, 100}, {800, 1200, 755, 120}}) {
        const WindowPixel p = windowPixelOf(1208, 72, c.width, c.height);
        EXPECT_EQ(p.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(p.y, c.y) << c.width << "x" << c.height;
    }
}

TEST_F(YardInWindow, ArrowKeyDrivesTheTruckAcrossTheSideCamera) {
    Picture before(file("side-before.png")), after(file("side-after.png"));
    ASSERT_TRUE(before.loaded() && after.loaded());
    double x0 = redCentre(before), x1 = redCentre(after);
    ASSERT_GT(x0, 0);
    ASSERT_GT(x1, 0);
    EXPECT_GT(std::abs(x1 - x0), 40) << x0 << " -> " << x1;
}

TEST(WindowWithoutDisplay, ExitsNamingHeadless) {
    auto r = runShell("env -u DISPLAY -u WAYLAND_DISPLAY " QV_BIN_DIR "/quorvane --run-for 1 --quiet");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.out.find("--headless"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv::test
