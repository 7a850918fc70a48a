// The whole game in a window from the splash: every scene on the way draws without a GL error, the privacy link
// opens with the desktop's opener, the truck picked red is red in the gameplay view, and a tap on the HUD's camera
// button and the C key switch the camera as the button does.
#include <sys/stat.h>
#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "support/TestEngine.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

// Red pixels (every other one) in the middle of a picture, where the chase camera has the truck.
long redInTheMiddle(const Picture& p) {
    long n = 0;
    for (int y = 240; y < 720; y += 2)
        for (int x = 400; x < 880; x += 2) n += isRed(p.at(x, y));
    return n;
}

const EarlyRuns::Future redRun = EarlyRuns::add([](WindowRun& r) {
    const auto& dir = r.dir;
    // A stand-in for the desktop's opener that writes down its arguments, one a line, after their count.
    std::filesystem::create_directories(dir.path() / "bin");
    writeScript(dir.path() / "bin/xdg-open",
                "#!/bin/sh\nd=\"$(dirname \"$0\")/..\"\nprintf '%s\\n' \"$#\" \"$@\" > \"$d/opened.tmp\" && "
                "mv \"$d/opened.tmp\" \"$d/opened.txt\"\n");
    chmod((dir.path() / "bin/xdg-open").c_str(), 0755);
    writeScript(dir.path() / "red.jsonl",
                "{\"at\":1,\"screenshot\":\"splash.png\"}\n"
                "{\"at\":3.5,\"tap\":[640,370]}\n"
                "{\"at\":4,\"call\":\"Main_Menu.Play\"}\n"
                "{\"at\":4.5,\"call\":\"Main_Menu.next1\"}\n"
                "{\"at\":5,\"screenshot\":\"vehicle.png\"}\n"
                "{\"at\":5.5,\"call\":\"Main_Menu.select\"}\n"
                "{\"at\":6,\"call\":\"Main_Menu.Select_Level\",\"arg\":1}\n"
                "{\"at\":8,\"call\":\"Game_ui.Instruction_Ok\"}\n"
                "{\"at\":8.5,\"screenshot\":\"play.png\"}\n"
                "{\"at\":8.6,\"tap\":[1208,72]}\n"
                "{\"at\":8.8,\"screenshot\":\"hood.png\"}\n"
                "{\"at\":8.9,\"key\":\"C\"}\n"
                "{\"at\":9.1,\"screenshot\":\"chase.png\"}\n");
    r.result = runWindowed(dir.path(),
                           "--fast --run-for 9.2 --set gl_debug=true --data-dir data --script red.jsonl "
                           "--frame-times frames.txt --set window_frame_stats=true",
                           "PATH=\"$PWD/bin:$PATH\"");
});

TEST(GameInWindow, TheTruckPickedRedIsRedInPlayAndTheCameraButtonTakesTapsAndTheKey) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = redRun.get();
    const auto& dir = run->dir;
    const Result& r = run->result;
    ASSERT_EQ(r.code, 0) << r.out;
    for (const char* scene : {"OurSplash", "Entry", "Menu", "Game Play"})
        EXPECT_NE(r.out.find(std::string("scene loaded: ") + scene), std::string::npos) << scene;
    EXPECT_EQ(r.out.find("GL error"), std::string::npos) << r.out;
    // The privacy link on the terms panel: the opener gets the URL as its one argument.
    // The opener runs beside the game, which does not wait for it: on a busy machine it may still be starting when
    // the game has exited, so give it up to half a minute to write down what it got (it writes the file whole).
    std::string opened;
    for (int i = 0; i < 600 && (opened = slurp(dir.path() / "opened.txt")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(opened.rfind("1\nhttps://", 0), 0u) << opened << r.out;

    Picture play(dir.path() / "play.png"), hood(dir.path() / "hood.png"), chase(dir.path() / "chase.png");
    ASSERT_TRUE(play.loaded() && hood.loaded() && chase.loaded());
    const long red = redInTheMiddle(play);
    EXPECT_GT(red, 150) << "the red truck in the middle of the chase view";
    auto* sky = play.at(640, 10);
    EXPECT_GT(sky[2], sky[0] + 20) << "sky at the top";
    EXPECT_NE(r.out.find("script: tap [1208,72]"), std::string::npos);
    // Ahead of the windscreen the hood camera sees the road and the harbour's red crane, not the truck.
    EXPECT_LT(redInTheMiddle(hood), red / 2) << "the hood camera does not see the truck from behind";
    EXPECT_GT(redInTheMiddle(chase), 150) << "C brings the chase camera back";
}

// In a window each frame's line carries, after the headless fields, the CPU time of the frame and the wall and CPU
// time of the picture drawn after it; the first picture's moment is logged.
TEST(GameInWindow, FrameTimesCarryTheDrawBesideTheSimulation) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = redRun.get();
    ASSERT_EQ(run->result.code, 0) << run->result.out;
    std::stringstream lines(slurp(run->dir.path() / "frames.txt"));
    std::string line;
    const std::regex shape(R"(^(\d+) (\d+\.\d{3}) (\d+\.\d) (\d+\.\d) (\d+\.\d) (\d+\.\d) (\d+\.\d) (\d+\.\d)$)");
    int frame = 0;
    double drawCpu = 0;
    while (std::getline(lines, line)) {
        ++frame;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
        EXPECT_EQ(std::stoi(m[1]), frame);
        EXPECT_LE(std::stod(m[4]), std::stod(m[3])) << "the steps are part of the frame";
        // With --fast every engine frame has a picture of its own.
        EXPECT_GT(std::stod(m[7]), 0) << line;
        drawCpu += std::stod(m[8]);
    }
    EXPECT_EQ(frame, 552);  // 9.2 s
    EXPECT_GT(drawCpu, 0) << "the drawing's CPU time is counted";
    EXPECT_TRUE(
        std::regex_search(run->result.out, std::regex(R"(window: first picture at \d+\.\d{6} s of the wall clock)")))
        << run->result.out;
}

// The two update scenes the splash's version check can load, drawn against the stand-in server.
EarlyRuns::Future updateRun(bool compulsory) {
    return EarlyRuns::add([compulsory](WindowRun& r) {
        std::vector<std::string> args{"--latest-version", "9.9"};
        if (compulsory) args.push_back("--compulsory");
        RewardServerProcess server(args);
        writeScript(r.dir.path() / "shot.jsonl", "{\"at\":2.5,\"screenshot\":\"update.png\"}\n");
        r.result = runWindowed(r.dir.path(),
                               "--fast --run-for 2.6 --set gl_debug=true --data-dir data --script shot.jsonl"
                               " --set RewardApiBase=" +
                                   server.baseUrl() + " --set MakerWebBase=" + server.baseUrl());
    });
}
// A scene folder whose only scene names an object it does not have.
const EarlyRuns::Future badSceneRun = EarlyRuns::add([](WindowRun& r) {
    const auto& dir = r.dir;
    std::filesystem::create_directories(dir.path() / "scenes");
    writeScript(dir.path() / "scenes/build.json", "{\"scenes\": [{\"name\": \"Only\", \"file\": \"Only.json\"}]}\n");
    writeScript(dir.path() / "scenes/Only.json",
                "{\"objects\": [{\"name\": \"Cam\", \"components\": [{\"type\": \"VehicleCamera\", "
                "\"target\": \"Nobody\"}]}]}\n");
    r.result = runWindowed(dir.path(), "--fast --run-for 3 --scenes scenes --data-dir data");
});

const EarlyRuns::Future updateRuns[] = {updateRun(false), updateRun(true)};

TEST(GameInWindow, TheUpdateScenesDrawWithoutAGlError) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    const char* scenes[] = {"Update_App", "complasuryUpdate"};
    for (int i = 0; i < 2; ++i) {
        auto run = updateRuns[i].get();
        const Result& r = run->result;
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("scene loaded: ") + scenes[i]), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("GL error"), std::string::npos) << r.out;
        EXPECT_TRUE(Picture(run->dir.path() / "update.png").loaded());
    }
}

TEST(GameInWindow, ASceneThatDoesNotLoadEndsTheRunWithItsErrorNotACrash) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = badSceneRun.get();
    const Result& r = run->result;
    EXPECT_EQ(r.code, 2) << r.out;
    EXPECT_NE(r.out.find("Only.json"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("'Nobody'"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv::test
