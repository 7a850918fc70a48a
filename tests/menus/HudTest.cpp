// The gameplay HUD and the level countdown: instructions, pause and sound, the two cameras, the ways out of a
// level, and the timeout that fails it.
#include "audio/Audio.h"
#include "menus/Game_ui.h"
#include "menus/Main_Menu.h"
#include "online/Orvellum.h"
#include "render/Camera.h"
#include "render/Model.h"
#include "support/SceneGame.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"

namespace qv::test {
namespace {

// Drives the gameplay scene frame by frame with button clicks and state set by hand, then checks
// the HUD objects, the countdown and the engine's speed and volume. The fixture's play opens the
// scene, sets the level and runs one frame; the instructions panel then holds the countdown back
// until its Ok button is clicked. The level number, the colour code and the restart flag are
// statics, so a test writes them before the step that reads them. Game speed scales the countdown:
// pausing slows it to a tenth, a timeout to a hundredth.
const std::string C = "Canvas/";

// The accessors look their object up on each call, so they stay right after play has opened the
// scene again, where a kept reference would belong to the scene before.
class Hud : public SceneGame {
protected:
    // The gameplay scene for `level`, as the menu leaves it, after its first frame.
    void play(int level, std::vector<std::string> set = {}) {
        open("Game Play", std::move(set));
        // Set before the first frame, so that no frame of the scene runs with the level number
        // left by an earlier test.
        Main_Menu::levlnum = level;
        engine().frame();
    }
    Game_ui& hud() { return component<Game_ui>("GameUI"); }
    TimerGame& countdown() { return component<TimerGame>(C + "timer"); }
    std::string timerLabel() { return component<Text>(C + "timer/Digits").text; }
};

TEST(TimerText, MinutesAndSecondsZeroPaddedAndBelowZero) {
    struct Case {
        float t;
        const char* text;
    };
    // The expected texts follow from rounding down to whole minutes and counting seconds up from
    // there: 125.4 is 2 min and 5.4 s, while -0.5 is -1 min and 59.5 s, hence -01:59. Minutes are
    // padded to two digits but not cut off, so 6000 s reads 100:00.
    for (Case c : {Case{125.4f, "02:05"}, Case{60.0f, "01:00"}, Case{59.99f, "00:59"}, Case{0.0f, "00:00"},
                   Case{-0.5f, "-01:59"}, Case{-61.0f, "-02:59"}, Case{6000.0f, "100:00"}}) {
        EXPECT_EQ(timerText(c.t), c.text) << c.t;
    }
}

TEST_F(Hud, PaintsTheTruckFromTheMenusColourCode) {
    struct Case {
        int x;
        const char* texture;
    };
    // Codes 1, 2 and 3 select a texture; 0 and 7 select none, so the blue set below stays on the
    // material.
    for (Case c : {Case{0, "blue"}, Case{1, "red"}, Case{2, "blue"}, Case{3, "White"}, Case{7, "blue"}}) {
        SCOPED_TRACE(c.x);
        open("Game Play");
        setTruckTexture("blue");  // what the material held before
        Main_Menu::x = c.x;
        // A slowed game before the first frame shows that the scene itself puts the speed back to
        // 1.
        engine().setGameSpeed(0.1);
        engine().frame();
        EXPECT_EQ(truckTexture(), c.texture);
        EXPECT_EQ(engine().gameSpeed(), 1);
    }
    // The truck's body has to use the shared TruckBody material, or a colour set there would not
    // show on the truck.
    EXPECT_EQ(component<Model>("Truck/Body").material, Assets::of(engine()).material("TruckBody"));
}

TEST_F(Hud, DismissingTheInstructionsShowsTheTimerAndTheControls) {
    play(1);
    EXPECT_EQ(engine().masterVolume(), 1);
    for (const char* o : {"timer", "race", "brack", "button"}) EXPECT_FALSE(shown(C + o)) << o;
    ASSERT_TRUE(click(C + "Instrction_Penal/Ok"));
    EXPECT_FALSE(shown(C + "Instrction_Penal"));
    for (const char* o : {"timer", "race", "brack", "button"}) EXPECT_TRUE(shown(C + o)) << o;
}

TEST_F(Hud, MutingThenPausingAndResumingBringsTheSoundBack) {
    play(1);
    // Muting comes first because Resume sets the volume to 1 without touching the two sound
    // buttons. After it soundoff is still the button on show, and clicking it swaps the buttons
    // while the volume stays at 1.
    click(C + "soundon");
    EXPECT_EQ(engine().masterVolume(), 0);
    EXPECT_TRUE(shown(C + "soundoff"));
    EXPECT_FALSE(shown(C + "soundon"));
    click(C + "PauseButton");
    EXPECT_EQ(engine().gameSpeed(), 0.1);
    EXPECT_TRUE(shown(C + "Pause_penal"));
    click(C + "Pause_penal/Resume");
    EXPECT_EQ(engine().gameSpeed(), 1);
    EXPECT_EQ(engine().masterVolume(), 1);
    EXPECT_FALSE(shown(C + "Pause_penal"));
    EXPECT_TRUE(shown(C + "soundoff"));  // the buttons still say muted
    click(C + "soundoff");
    EXPECT_EQ(engine().masterVolume(), 1);
    EXPECT_TRUE(shown(C + "soundon"));
}

TEST_F(Hud, ChangingCameraTwiceReturnsToTheChaseCameraAndTheHoodCameraIsSwitchedBackOn) {
    play(1);
    Camera& hoodCam = component<Camera>("Truck/HoodCamera");
    // Showing an object and enabling its camera component are separate states. With the component
    // off, showing HoodCamera alone would give no picture, so the switch has to enable it too.
    hoodCam.setEnabled(false);  // as a cargo hand-over leaves it
    EXPECT_EQ(at("Truck/HoodCamera").tag(), "HoodCamera");
    click(C + "CameraButton");
    EXPECT_TRUE(shown("Truck/HoodCamera"));
    EXPECT_FALSE(shown("ChaseCamera"));
    EXPECT_TRUE(hoodCam.enabled());
    click(C + "CameraButton");
    EXPECT_TRUE(shown("ChaseCamera"));
    EXPECT_FALSE(shown("Truck/HoodCamera"));
    at("ChaseCamera").setShown(false);  // neither shown: nothing to switch
    click(C + "CameraButton");
    EXPECT_FALSE(shown("ChaseCamera"));
    EXPECT_FALSE(shown("Truck/HoodCamera"));
}

// The part of button before the slash names the panel that holds it; levelPage tells whether the
// menu must then open on its level page.
struct WayOut {
    const char* button;
    bool levelPage;
};

TEST_F(Hud, EveryWayOutGoesThroughTheEntrySceneToTheMenu) {
    for (WayOut w : {WayOut{"Pause_penal/Home", false}, WayOut{"Faild_penal1/Resart", false},
                     WayOut{"Complete_penal/Next", true}}) {
        SCOPED_TRACE(w.button);
        play(2);
        // Pausing slows the game to 0.1 first, so the speed of 1 found in the menu was restored on
        // the way and not merely left alone.
        hud().Pause();
        std::string panel = std::string(w.button).substr(0, std::string(w.button).find('/'));
        // Showing the panel by hand, Complete_penal for example, reaches its button without having
        // to finish or fail a level.
        at(C + panel).setShown(true);
        ASSERT_TRUE(click(C + w.button));
        engine().frame();
        EXPECT_EQ(engine().activeSceneIndex(), 1);
        // Next has to restore full speed by the time the entry scene is up; for the other two
        // buttons the speed is checked only in the menu.
        if (w.levelPage) { EXPECT_EQ(engine().gameSpeed(), 1); }
        ASSERT_GT(secondsUntilScene("Menu", 1), 0);
        engine().frame();
        EXPECT_EQ(shown("Canvas/level_selection/Levels"), w.levelPage);
        EXPECT_EQ(engine().gameSpeed(), 1);
        EXPECT_EQ(engine().masterVolume(), 1);
    }
}

TEST_F(Hud, TheCountdownStartsWithTheInstructionsDismissedAndFirstShowsOneSecondLess) {
    play(1);
    countdown().LevelTime[0] = 60.0f;
    runFor(2);  // the instructions hold the countdown back
    click(C + "Instrction_Penal/Ok");
    engine().frame();
    // One frame takes 1/60 s off the 60, and 59.98 rounded down reads 00:59, so the label skips
    // 01:00.
    EXPECT_EQ(timerLabel(), "00:59");
    EXPECT_NEAR(countdown().Timer, 60.0 - 1.0 / 60, 1e-4);
}

TEST_F(Hud, TheLabelFollowsTheCountdownAcrossAMinute) {
    play(1);
    click(C + "Instrction_Penal/Ok");
    engine().frame();
    // Ten frames take about 0.17 s off, from 60.05 to 59.88, so the minute is crossed within the
    // loop. Comparing with timerText of the same Timer keeps float rounding near 60 from
    // mattering.
    countdown().Timer = 60.05f;
    for (int f = 0; f < 10; ++f) {
        engine().frame();
        EXPECT_EQ(timerLabel(), timerText(countdown().Timer)) << countdown().Timer;
    }
    EXPECT_EQ(timerLabel(), "00:59");
}

TEST_F(Hud, EachLevelTakesItsOwnTimeLimit) {
    for (int level : {1, 8, 15}) {
        play(level);
        click(C + "Instrction_Penal/Ok");
        engine().frame();
        // Levels count from 1 and LevelTime from 0, so level 8 takes entry 7, less the one frame
        // already run.
        EXPECT_NEAR(countdown().Timer, countdown().LevelTime[level - 1] - 1.0 / 60, 1e-4) << level;
    }
    EXPECT_EQ(countdown().LevelTime.size(), 15u);
}

TEST_F(Hud, TimeRunningOutWhilePausedFailsTheLevelAndSlowsItFurther) {
    play(1);
    click(C + "Instrction_Penal/Ok");
    engine().frame();
    // At the paused speed of 0.1 these 0.05 s last about half a second of frames, well inside the
    // limit of 2 given to runUntil.
    countdown().Timer = 0.05f;
    // Cleared by hand because the flag is static; only then does finding it true show that the
    // timeout set it.
    Orvellum::isRestarted = false;
    hud().Pause();
    runUntil([&] { return shown(C + "Faild_penal1"); }, 2);
    EXPECT_TRUE(Orvellum::isRestarted);
    EXPECT_EQ(engine().gameSpeed(), 0.01);
    EXPECT_EQ(engine().masterVolume(), 0);
    EXPECT_FALSE(logged("Ad Not Ready"));  // no splash object in this run: no ad asked for
    // The label goes on below zero at the slowed speed; the timeout is handled once.
    at(C + "Faild_penal1").setShown(false);
    // 50 s at speed 0.01 move the countdown by 0.5 s, from about zero to -0.5. Had the timeout run
    // again in that time, the panel hidden above would be back.
    runFor(50);
    EXPECT_NEAR(countdown().Timer, -0.5, 0.01);
    EXPECT_EQ(timerLabel(), "-01:59");
    EXPECT_FALSE(shown(C + "Faild_penal1"));
    EXPECT_EQ(engine().gameSpeed(), 0.01);
}

TEST_F(Hud, ALevelWithoutATimeLimitSaysSoAndNeverTimesOut) {
    // Levels start at 1, so level 0 has no entry in LevelTime. The timer must report that and
    // leave the game running, not treat the missing limit as time run out.
    play(0);  // the gameplay scene opened without the menu
    click(C + "Instrction_Penal/Ok");
    runFor(1);
    EXPECT_TRUE(logged("TimerGame: no LevelTime entry for level 0", LogLevel::error));
    EXPECT_FALSE(shown(C + "Faild_penal1"));
    EXPECT_EQ(engine().gameSpeed(), 1);
}

// The status pill and the step tracker follow the game: the vehicle in control with its speed, and the job's step
// by the car carried on the bed (on board: deliver; off again: finish), each step's hint from the first second.
TEST_F(Hud, TheStatusNamesTheVehicleInControlAndTheStepFollowsTheCarOnTheBed) {
    play(1);
    click(C + "Instrction_Penal/Ok");
    runFor(0.5);
    auto text = [&](const std::string& path) { return component<Text>(C + path).text; };
    auto current = [&](const char* step) { return component<Text>(C + "timer/Steps/" + std::string(step)).bold; };
    EXPECT_EQ(text("DriveStatus/Label"), "Truck");
    EXPECT_EQ(text("DriveStatus/Speed"), "0 km/h");
    EXPECT_EQ(text("timer/Steps/Hint"), "Drive to the green loading bay");
    EXPECT_TRUE(current("Load"));

    VehicleInput::of(engine()).hold({1, 0, 0}, 2);
    runFor(2);
    EXPECT_NE(text("DriveStatus/Speed"), "0 km/h") << "moving";

    at("Levels/Level1").setShown(true);
    // Control passes to the car by swapping which controller is enabled; the status must follow
    // those flags, as no cargo hand-over takes place here.
    component<VehicleController>("Truck").setEnabled(false);
    component<VehicleController>("Levels/Level1/Car").setEnabled(true);
    runFor(0.1);
    EXPECT_EQ(text("DriveStatus/Label"), "Car");
    EXPECT_EQ(component<Image>(C + "DriveStatus/Icon").sprite, "car");

    struct Step {
        bool carried;
        const char* current;
        const char* hint;
    };
    // The order of the rows matters: the car on the bed leads to Deliver and off it to Finish, and
    // putting it back on the bed must not turn Finish back into Deliver.
    for (const Step& s : {Step{true, "Deliver", "Take the car to the blue bay"},
                          Step{false, "Finish", "Drive the car to the gold finish"},
                          Step{true, "Finish", "Drive the car to the gold finish"}}) {
        at("Truck/DummyCar").setShown(s.carried);
        runFor(0.1);
        EXPECT_TRUE(current(s.current)) << s.current;
        EXPECT_EQ(text("timer/Steps/Hint"), s.hint);
    }
    EXPECT_FALSE(current("Load"));
}

}  // namespace
}  // namespace qv::test
