// How the game looks, read back from screenshots of the window: the truck's three paints on the vehicle page, a
// hood view that sees the road rather than the inside of the cab, a junction that holds still under a camera that
// barely moves (no road layers fighting for the same pixels), the guide's chevrons and edge pointer, and the turn
// notice of a window held upright.
#include <map>

#include "support/TestEngine.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

const EarlyRuns::Future tourRun = EarlyRuns::add([](WindowRun& r) {
    writeScript(r.dir.path() / "tour.jsonl",
                "{\"at\":3.5,\"tap\":[640,370]}\n"  // the terms' Accept
                "{\"at\":6.5,\"call\":\"Main_Menu.Play\"}\n"
                "{\"at\":6.8,\"screenshot\":\"white.png\"}\n"
                "{\"at\":7.0,\"call\":\"Main_Menu.next1\"}\n"
                "{\"at\":7.3,\"screenshot\":\"red.png\"}\n"
                "{\"at\":7.5,\"call\":\"Main_Menu.next2\"}\n"
                "{\"at\":7.8,\"screenshot\":\"blue.png\"}\n"
                "{\"at\":8.0,\"call\":\"Main_Menu.select\"}\n"
                "{\"at\":8.2,\"call\":\"Main_Menu.Select_Level\",\"arg\":1}\n"
                "{\"at\":10.4,\"call\":\"Game_ui.Instruction_Ok\"}\n"
                "{\"at\":10.45,\"screenshot\":\"start.png\"}\n"
                "{\"at\":10.5,\"key\":\"C\"}\n"
                "{\"at\":10.7,\"screenshot\":\"hood.png\"}\n");
    r.result = runWindowed(r.dir.path(), "--fast --run-for 10.8 --data-dir data --script tour.jsonl");
});

// The real town around the crossing in its middle, seen from above the street south of it, from a camera and from
// the screenshot tool's camera 2 mm beside it: a resting truck's camera moves no more than that. From above, the
// crossing fills the middle of the picture, where a marking left coplanar with its asphalt fights it.
const EarlyRuns::Future junctionRun = EarlyRuns::add([](WindowRun& r) {
    const fs::path scenes = r.dir.path() / "scenes";
    fs::create_directories(scenes);
    for (const char* part : {"levels", "prefabs", "assets.json"})
        fs::copy(fs::absolute("scenes") / part, scenes / part, fs::copy_options::recursive);
    writeScript(scenes / "build.json", R"({"scenes": [{"name": "Junction", "file": "Junction.json"}]})");
    writeScript(scenes / "Junction.json", R"({"objects": [
        {"name": "Town", "prefab": "levels/Town.json"},
        {"name": "Eye", "position": [2.5, 9, -14], "rotation": [35, 0, 0], "components": [{"type": "Camera"}]},
        {"name": "Beside", "position": [2.502, 9, -14], "rotation": [35, 0, 0]},
        {"name": "Shots", "components": [{"type": "ScreenshotTool", "cameras": ["Beside"], "prefix": "J"}]}]})");
    writeScript(r.dir.path() / "still.jsonl",
                "{\"at\":0.5,\"screenshot\":\"eye.png\"}\n"
                "{\"at\":0.6,\"key\":\"F10\"}\n"
                "{\"at\":0.8,\"screenshot\":\"beside.png\"}\n");
    r.result = runWindowed(r.dir.path(), "--fast --run-for 0.9 --data-dir data --scenes scenes --script still.jsonl");
});

// Two guide trails seen from a camera at the start of a road north: one to a place ahead and to the left, in the
// picture; one to a place behind and to the right, out of it. Neither has a path, so nothing but a pointer is orange.
const EarlyRuns::Future pointerRun = EarlyRuns::add([](WindowRun& r) {
    const fs::path scenes = r.dir.path() / "scenes";
    fs::create_directories(scenes);
    writeScript(scenes / "build.json", R"({"scenes": [{"name": "Pointers", "file": "Pointers.json"}]})");
    writeScript(scenes / "Pointers.json", R"({"objects": [
        {"name": "Ground", "components": [{"type": "Model", "size": [400, 0.2, 400], "offset": [0, -0.1, 0],
                                            "colour": "#7A7A7A"}]},
        {"name": "Truck", "position": [0, 0, 0]},
        {"name": "Ahead", "position": [-8, 0, 30]},
        {"name": "Behind", "position": [30, 0, -40]},
        {"name": "Eye", "position": [0, 3, -8], "rotation": [8, 0, 0], "components": [{"type": "Camera"}]},
        {"name": "InView", "components": [{"type": "GuideTrail", "from": "Truck", "target": "Ahead"}]},
        {"name": "OutOfView", "components": [{"type": "GuideTrail", "from": "Truck", "target": "Behind"}]}]})");
    writeScript(r.dir.path() / "look.jsonl", "{\"at\":0.5,\"screenshot\":\"pointers.png\"}\n");
    r.result = runWindowed(r.dir.path(), "--fast --run-for 0.6 --data-dir data --scenes scenes --script look.jsonl");
});

// The guide's orange (#FF8C1A) in the sun, not the cargo car's (#E8A33D).
bool isGuideOrange(int r, int g, int b) { return r > 235 && g > 110 && g < 160 && b < 50; }

const EarlyRuns::Future portraitRun = EarlyRuns::add([](WindowRun& r) {
    writeScript(r.dir.path() / "upright.jsonl",
                "{\"at\":6.4,\"screenshot\":\"upright.png\"}\n"
                // Where the menu's "Rate us" button would be in this window without the notice.
                "{\"at\":6.5,\"tap\":[248,407]}\n");
    r.result = runWindowed(r.dir.path(),
                           "--fast --run-for 7 --data-dir data --set window_size=720x1280 --script upright.jsonl", "",
                           "1280x1280");
});

std::shared_ptr<const WindowRun> ready(const EarlyRuns::Future& f) {
    auto run = f.get();
    EXPECT_EQ(run->result.code, 0) << run->result.out;
    return run;
}

TEST(LookInWindow, EachPaintOfTheVehiclePageShowsAPatchOfItsOwnColour) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(tourRun);
    using Is = bool (*)(int, int, int);
    // Sunlit or in the turntable's light: the paint's own hue at any brightness, and only that paint.
    const struct {
        const char* file;
        const char* paint;
        Is is;
    } paints[] = {
        {"white.png", "white #F2F2F2", [](int r, int g, int b) { return r > 215 && g > 215 && b > 215 && r - b < 24; }},
        {"red.png", "red #D7263D", [](int r, int g, int b) { return r > 140 && r > 3 * g && b > g && r > 2 * b; }},
        {"blue.png", "blue #1B6CA8",
         [](int r, int g, int b) { return b > 100 && g > 2 * r && b > g * 1.2 && b < g * 1.9; }},
    };
    for (auto& p : paints) {
        Picture pic(run->dir.path() / p.file);
        ASSERT_TRUE(pic.loaded()) << p.file;
        for (auto& other : paints) {
            long n = 0;  // on the turntable, below the page's title
            for (int y = 190; y < 470; ++y)
                for (int x = 520; x < 990; ++x) {
                    const unsigned char* c = pic.at(x, y);
                    n += other.is(c[0], c[1], c[2]);
                }
            if (&other == &p) EXPECT_GT(n, 5000) << p.file << ": a patch of " << p.paint;
            else EXPECT_LT(n, 600) << p.file << ": no " << other.paint;
        }
    }
}

TEST(LookInWindow, TheHoodViewSeesTheRoadNotOneFlatColour) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(tourRun);
    EXPECT_NE(run->result.out.find("script: key C"), std::string::npos);
    Picture hood(run->dir.path() / "hood.png");
    ASSERT_TRUE(hood.loaded());
    std::map<int, long> bins;  // colours to 16 steps a channel
    for (std::size_t i = 0; i < hood.rgb.size(); i += 3)
        ++bins[hood.rgb[i] >> 4 << 8 | hood.rgb[i + 1] >> 4 << 4 | hood.rgb[i + 2] >> 4];
    long most = 0;
    for (auto& [bin, n] : bins) most = std::max(most, n);
    EXPECT_LT(most, static_cast<long>(hood.rgb.size() / 3 * 0.4)) << "one colour over much of the hood view";
    auto* sky = hood.at(640, 200);
    EXPECT_GT(sky[2], sky[0] + 20) << "the sky ahead, above the road";
}

TEST(LookInWindow, AJunctionHoldsStillWhenTheCameraBarelyMoves) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(junctionRun);
    Picture a(run->dir.path() / "eye.png"), b(run->dir.path() / "beside.png");
    ASSERT_TRUE(a.loaded() && b.loaded());
    ASSERT_EQ(a.rgb.size(), b.rgb.size());
    // Rows below the skyline: an edge moves by a pixel at most, layers fighting change whole runs.
    int flickering = 0;
    for (int y = 200; y < 720; ++y) {
        int changed = 0;
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * a.width + x) * 3;
            int d = 0;
            for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.rgb[i + c]) - int(b.rgb[i + c])));
            changed += d > 40;
        }
        flickering += changed > a.width / 50;
    }
    EXPECT_EQ(flickering, 0) << "rows that change between two frames of a still camera";
    // The crossing's own square, inside its zebras: plain asphalt, with no street's line run over it.
    long marking = 0;
    for (int y = 262; y < 448; ++y)
        for (int x = 400; x < 730; ++x) {
            const unsigned char* c = a.at(x, y);
            const bool yellow = c[0] > 180 && c[1] > 140 && c[2] < 110;
            const bool white = c[0] > 200 && c[1] > 200 && c[2] > 200;
            marking += yellow || white;
        }
    EXPECT_EQ(marking, 0) << "pixels of a marking in the middle of the crossing";
}

TEST(LookInWindow, ALevelStartsWithChevronsOnTheRoadToTheLoadingBay) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(tourRun);
    Picture start(run->dir.path() / "start.png");
    ASSERT_TRUE(start.loaded());
    long ahead = 0, beside = 0;  // on the road between the truck's cab and the bay; on the verges either side
    for (int y = 170; y < 330; ++y)
        for (int x = 400; x < 880; ++x) {
            const unsigned char* c = start.at(x, y);
            (x > 590 && x < 690 ? ahead : beside) += isGuideOrange(c[0], c[1], c[2]);
        }
    EXPECT_GT(ahead, 300) << "orange chevrons on the road ahead of the truck";
    EXPECT_LT(beside, 40) << "chevrons off the road";
}

TEST(LookInWindow, TheEdgePointerShowsOnlyForAPlaceOutOfThePicture) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(pointerRun);
    Picture p(run->dir.path() / "pointers.png");
    ASSERT_TRUE(p.loaded());
    long left = 0, right = 0;
    int lowest = 720, highest = 0;
    for (int y = 0; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) {
            const unsigned char* c = p.at(x, y);
            if (!isGuideOrange(c[0], c[1], c[2])) continue;
            (x < 640 ? left : right) += 1;
            lowest = std::min(lowest, y), highest = std::max(highest, y);
        }
    // Behind and to the right: a disc at the right edge of the middle band, clear of the HUD's corners.
    EXPECT_GT(right, 2000) << "the pointer to the place behind";
    EXPECT_GT(lowest, 150);
    EXPECT_LT(highest, 600);
    EXPECT_EQ(left, 0) << "a pointer to the place in the picture";
}

TEST(LookInWindow, AWindowHeldUprightShowsTheTurnNoticeAndTakesTaps) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(portraitRun);
    Picture p(run->dir.path() / "upright.png");
    ASSERT_TRUE(p.loaded());
    EXPECT_EQ(p.width, 720);
    EXPECT_EQ(p.height, 1280);
    const long orange = p.count([](int r, int g, int b) { return r > 230 && g > 120 && g < 160 && b < 60; });
    EXPECT_GT(orange, 2000) << "the turning phone";
    EXPECT_NE(run->result.out.find("script: tap"), std::string::npos);
    EXPECT_EQ(run->result.out.find("open url:"), std::string::npos) << "the tap reached no button";
}

}  // namespace
}  // namespace qv::test
