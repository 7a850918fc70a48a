// How the window paints the UI: the same pixels as ImGui's own GL back end on every kind of screen, and nothing
// visible lost to leaving out what a solid screen-wide paint hides.
#include "support/TestEngine.h"
#include "window/WindowProcess.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// The splash, the terms over the loading screen, the menu, the vehicle page, the level grid, the loading screen,
// the instructions, the HUD with the ad's countdown, and the pause panel.
const char* const kScreens[] = {"splash",  "terms",        "menu", "vehicle", "levels",
                                "loading", "instructions", "hud",  "paused"};
const char* const kTour =
    "{\"at\":1.0,\"screenshot\":\"splash.png\"}\n"
    "{\"at\":3.3,\"screenshot\":\"terms.png\"}\n"
    "{\"at\":3.5,\"tap\":[815,508]}\n"  // the terms' Accept
    "{\"at\":6.3,\"screenshot\":\"menu.png\"}\n"
    "{\"at\":6.5,\"call\":\"Main_Menu.Play\"}\n"
    "{\"at\":6.8,\"screenshot\":\"vehicle.png\"}\n"
    "{\"at\":7.0,\"call\":\"Main_Menu.select\"}\n"
    "{\"at\":7.3,\"screenshot\":\"levels.png\"}\n"
    "{\"at\":7.5,\"call\":\"Main_Menu.Select_Level\",\"arg\":1}\n"
    "{\"at\":7.7,\"screenshot\":\"loading.png\"}\n"
    "{\"at\":9.7,\"screenshot\":\"instructions.png\"}\n"
    "{\"at\":9.8,\"call\":\"Game_ui.Instruction_Ok\"}\n"
    "{\"at\":10.2,\"screenshot\":\"hud.png\"}\n"
    "{\"at\":10.3,\"key\":\"Escape\"}\n"
    "{\"at\":10.6,\"screenshot\":\"paused.png\"}\n";

EarlyRuns::Future tourWith(bool reference) {
    return EarlyRuns::add([reference](WindowRun& r) {
        writeScript(r.dir.path() / "tour.jsonl", kTour);
        r.result = runWindowed(r.dir.path(), std::string("--fast --run-for 10.7 --data-dir data --script tour.jsonl") +
                                                 (reference ? " --set ui_reference_renderer=true" : ""));
    });
}
const EarlyRuns::Future ownRun = tourWith(false), referenceRun = tourWith(true);

// Under a screen-wide solid paint, a panel it hides; over it a panel, a screen-wide dim that hides nothing, and a
// panel over the dim.
const EarlyRuns::Future coverRun = EarlyRuns::add([](WindowRun& r) {
    const fs::path scenes = r.dir.path() / "scenes";
    fs::create_directories(scenes);
    writeScript(scenes / "build.json", R"({"scenes": [{"name": "Covers", "file": "Covers.json"}]})");
    auto image = [](const char* name, const char* layout, const char* colour) {
        return std::string("{\"name\": \"") + name + "\", \"components\": [{\"type\": \"Layout\", " + layout +
               "}, {\"type\": \"Image\", \"colour\": \"" + colour + "\"}]}";
    };
    writeScript(scenes / "Covers.json", "{\"objects\": [{\"name\": \"Canvas\", \"children\": [" +
                                            image("Hidden", R"("position": [0, 0], "size": [300, 300])", "#FF0000") +
                                            ", " + image("Cover", R"("anchor": "stretch")", "#203040") + ", " +
                                            image("Over", R"("position": [-320, 0], "size": [200, 200])", "#00FF00") +
                                            ", " + image("Dim", R"("anchor": "stretch")", "#00000080") + ", " +
                                            image("Top", R"("position": [320, 0], "size": [200, 200])", "#0000FF") +
                                            "]}]}");
    writeScript(r.dir.path() / "look.jsonl", "{\"at\":0.3,\"screenshot\":\"covers.png\"}\n");
    r.result = runWindowed(r.dir.path(), "--fast --run-for 0.4 --data-dir data --scenes scenes --script look.jsonl");
});

std::shared_ptr<const WindowRun> ready(const EarlyRuns::Future& f) {
    auto run = f.get();
    EXPECT_EQ(run->result.code, 0) << run->result.out;
    return run;
}

TEST(UiInWindow, EveryScreenHasTheSamePixelsAsThroughImGuisOwnBackEnd) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto own = ready(ownRun), reference = ready(referenceRun);
    for (const char* screen : kScreens) {
        const std::string file = std::string(screen) + ".png";
        Picture a(own->dir.path() / file), b(reference->dir.path() / file);
        ASSERT_TRUE(a.loaded() && b.loaded()) << file;
        ASSERT_EQ(a.rgb.size(), b.rgb.size()) << file;
        long differ = 0;
        for (std::size_t i = 0; i < a.rgb.size(); i += 3)
            differ += a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2];
        EXPECT_EQ(differ, 0) << file << ": pixels unlike ImGui's back end's";
    }
}

TEST(UiInWindow, WhatIsOverAScreenWideSolidPaintShowsAndADimHidesNothing) {
    if (!haveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
    auto run = ready(coverRun);
    Picture p(run->dir.path() / "covers.png");
    ASSERT_TRUE(p.loaded());
    auto near = [](const unsigned char* c, int r, int g, int b) {
        return std::abs(c[0] - r) <= 2 && std::abs(c[1] - g) <= 2 && std::abs(c[2] - b) <= 2;
    };
    // Each colour half dimmed where the dim is over it; the blue panel over the dim as it is.
    EXPECT_TRUE(near(p.at(320, 360), 0, 127, 0)) << "the panel over the cover, under the dim";
    EXPECT_TRUE(near(p.at(960, 360), 0, 0, 255)) << "the panel over the dim";
    EXPECT_TRUE(near(p.at(640, 360), 0x10, 0x18, 0x20)) << "the cover, dimmed, over the hidden panel";
    EXPECT_TRUE(near(p.at(40, 40), 0x10, 0x18, 0x20)) << "the cover at the screen's corner";
}

}  // namespace
}  // namespace qv::test
