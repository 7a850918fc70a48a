// The on-screen UI's presses in the game's own scenes, without a display: taps reach the button drawn on top, the
// HUD's controls drive while held, the wheel steers when the toggle asks for it, typing fills the refer id, and the
// simulated ad and login screens end when the player closes or answers them.
#include <SDL.h>
#include <imgui.h>

#include <cmath>

#include "menus/Main_Menu.h"
#include "scene/SceneManager.h"
#include "services/SocialLogin.h"
#include "support/SceneGame.h"
#include "ui/Layout.h"
#include "vehicles/Vehicles.h"
#include "window/Ui.h"

namespace qv::test {
namespace {

class UiPresses : public SceneGame {
protected:
    void SetUp() override {
        ImGui::CreateContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
        ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini left in the source tree
    }
    void TearDown() override {
        ui.reset();
        ImGui::DestroyContext();
    }
    void openWithUi(const std::string& scene, std::vector<std::string> set = {}) {
        ui.reset();
        open(scene, std::move(set));
        ui = std::make_unique<UiLayer>(engine());
        if (!ImGui::GetIO().Fonts->IsBuilt()) {
            ui->loadFonts();
            ImGui::GetIO().Fonts->Build();
        }
    }
    // One picture of the UI, as the window draws it after a frame (no GL: the draw lists are made and dropped).
    void picture() {
        ImGui::NewFrame();
        ui->draw(1280, 720);
        ImGui::Render();
    }
    // The gameplay scene of level 1 with its instructions dismissed by a tap, as a player starts.
    void playLevel1() {
        openWithUi("Game Play");
        Main_Menu::levlnum = 1;
        engine().frame();
        tapOn("Canvas/Instrction_Penal/Ok");
        engine().frame();
    }
    static SDL_Event mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = static_cast<Sint32>(x);
            e.motion.y = static_cast<Sint32>(y);
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<Sint32>(x);
            e.button.y = static_cast<Sint32>(y);
        }
        return e;
    }
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x / 1280;
        e.tfinger.y = y / 720;
        return e;
    }
    bool send(const SDL_Event& e) { return ui->handleEvent(e); }
    bool tap(float x, float y) {
        bool taken = send(mouse(SDL_MOUSEBUTTONDOWN, x, y));
        send(mouse(SDL_MOUSEBUTTONUP, x, y));
        return taken;
    }
    UiRect rectOf(const std::string& path) { return uiRectOf(at(path)); }
    void tapOn(const std::string& path) {
        UiRect r = rectOf(path);
        tap(r.x + r.w / 2, r.y + r.h / 2);
    }
    void fingerOn(SDL_FingerID id, const std::string& path, Uint32 type = SDL_FINGERDOWN) {
        UiRect r = rectOf(path);
        send(finger(type, id, r.x + r.w / 2, r.y + r.h / 2));
    }
    const DriveInput& input() { return VehicleInput::of(engine()).current(); }

    std::unique_ptr<UiLayer> ui;
};

TEST_F(UiPresses, ATapClicksTheButtonOnTopAndAPressReleasedElsewhereClicksNothing) {
    openWithUi("Menu");
    engine().frame();
    tapOn("Canvas/TermsPnl/Yes");  // a fresh install answers the terms first; the menu opens again
    runFor(0.1);
    ASSERT_TRUE(shown("Canvas/loading"));
    tapOn("Canvas/MainPannel/Play");
    EXPECT_TRUE(shown("Canvas/MainPannel")) << "the loading overlay takes the tap";

    runUntil([&] { return !shown("Canvas/loading"); }, 5);
    UiRect play = rectOf("Canvas/MainPannel/Play");
    send(mouse(SDL_MOUSEBUTTONDOWN, play.x + 10, play.y + 10));
    send(mouse(SDL_MOUSEBUTTONUP, play.x + play.w + 200, play.y + 10));
    EXPECT_TRUE(shown("Canvas/MainPannel")) << "released off the button";

    EXPECT_FALSE(tap(900, 650)) << "nothing there takes presses";
    tapOn("Canvas/MainPannel/Play");
    EXPECT_TRUE(shown("Canvas/vechal_selction"));
    tapOn("Canvas/vechal_selction/n1");
    EXPECT_EQ(Main_Menu::x, 1);
    EXPECT_EQ(truckTexture(), "red");
}

// A tap that arrives as a scene loads: pressed on the scene going (on nothing there, or on a button the load
// takes away), let go on the one come in its first frame, where Accept now is. A drag across the load clicks nothing.
TEST_F(UiPresses, ATapThatArrivesAsTheMenuLoadsLandsOnWhatIsThereWhenLetGo) {
    struct Case {
        const char* what;
        const char* before;  // the scene under the press
        float fromX, fromY;  // where the press went down (0: on Accept)
        bool accepted;
    };
    for (Case c : {Case{"pressed on the splash", "OurSplash", 0, 0, true},
                   Case{"pressed on Accept of the menu that is replaced", "Menu", 0, 0, true},
                   Case{"dragged from the splash's corner", "OurSplash", 100, 100, false}}) {
        SCOPED_TRACE(c.what);
        openWithUi("Menu");  // where Accept is drawn
        const UiRect yes = rectOf("Canvas/TermsPnl/Yes");
        const float x = yes.x + yes.w / 2, y = yes.y + yes.h / 2;
        openWithUi(c.before);
        engine().frame();
        picture();
        send(mouse(SDL_MOUSEBUTTONDOWN, c.fromX ? c.fromX : x, c.fromX ? c.fromY : y));
        SceneManager::of(engine()).loadSceneNow("Menu");
        picture();  // the menu's first picture, before its first frame
        send(mouse(SDL_MOUSEBUTTONUP, x, y));
        engine().frame();
        EXPECT_EQ(prefs().getString("Terms"), c.accepted ? "accepted" : "");
    }
}

TEST_F(UiPresses, PedalsAndSteerButtonsDriveWhileHeldAndStopWhenLetGo) {
    playLevel1();
    ASSERT_TRUE(shown("Canvas/race"));
    fingerOn(1, "Canvas/race");
    fingerOn(2, "Canvas/button/Left");
    EXPECT_EQ(input().throttle, 1);
    EXPECT_EQ(input().steer, -1);
    fingerOn(2, "Canvas/button/Left", SDL_FINGERUP);
    EXPECT_EQ(input().steer, 0);
    EXPECT_EQ(input().throttle, 1) << "the other finger still holds the accelerator";
    SDL_Event away{};
    away.type = SDL_WINDOWEVENT;
    away.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    fingerOn(2, "Canvas/button/Left");
    send(away);
    EXPECT_EQ(input().throttle, 0) << "nothing stays held while the window is away";
    EXPECT_EQ(input().steer, 0);
    fingerOn(1, "Canvas/race");

    const double z = at("Truck").position().z;
    runFor(2);
    EXPECT_GT(at("Truck").position().z, z + 2) << "held for 2 s, the truck drives ahead";
    fingerOn(1, "Canvas/race", SDL_FINGERUP);
    EXPECT_EQ(input().throttle, 0);

    // The brake pedal goes by the vehicle in control: the car at rest reverses while the truck still rolls.
    auto& truckDrive = component<VehicleController>("Truck");
    auto& carDrive = component<VehicleController>("Levels/Level1/Car");
    ASSERT_GT(truckDrive.forwardSpeed(), 1);
    truckDrive.setEnabled(false);
    SceneObject& level = *carDrive.object().parent();  // the car's level, shown for the moment
    level.setShown(true);
    carDrive.setEnabled(true);
    fingerOn(3, "Canvas/brack");
    EXPECT_EQ(input().throttle, -1) << "the car in control is at rest";
    fingerOn(3, "Canvas/brack", SDL_FINGERUP);
    carDrive.setEnabled(false);
    level.setShown(false);
    truckDrive.setEnabled(true);

    fingerOn(3, "Canvas/brack");
    EXPECT_EQ(input().brake, 1) << "a moving truck brakes";
    runUntil([&] { return component<VehicleController>("Truck").forwardSpeed() < 1; }, 10);
    picture();  // the picture after the frame sees the truck at rest
    EXPECT_EQ(input().throttle, -1) << "at rest, the brake pedal reverses";
    at("Canvas/brack").setShown(false);  // the pedals go when control passes to the car
    picture();
    EXPECT_EQ(input().throttle, 0);
    EXPECT_EQ(input().brake, 0);

    component<Image>("Canvas/race").setEnabled(false);  // and the accelerator's stand-in drives the car
    at("Canvas/race/CarGas").setShown(true);
    fingerOn(4, "Canvas/race/CarGas");
    EXPECT_EQ(input().throttle, 1);
}

TEST_F(UiPresses, TheWheelSteersByItsTurnOnceTheToggleAsksForIt) {
    playLevel1();
    UiRect wheel = rectOf("Canvas/button/Wheel");
    const float cx = wheel.x + wheel.w / 2, cy = wheel.y + wheel.h / 2;
    fingerOn(1, "Canvas/button/Left");
    EXPECT_EQ(input().steer, -1) << "buttons first: the wheel is not there";
    fingerOn(1, "Canvas/button/Left", SDL_FINGERUP);

    tapOn("Canvas/button/SteeringToggle");
    ASSERT_EQ(VehicleInput::of(engine()).steeringControl(), SteeringControl::wheel);
    picture();
    send(finger(SDL_FINGERDOWN, 1, cx, cy - 100));  // the top of the wheel
    EXPECT_EQ(input().steer, 0);
    send(finger(SDL_FINGERMOTION, 1, cx + 100, cy));  // a quarter turn to the right
    EXPECT_NEAR(input().steer, 0.75, 1e-3);
    send(finger(SDL_FINGERMOTION, 1, cx, cy + 100));  // past the lock: full right
    EXPECT_EQ(input().steer, 1);
    send(finger(SDL_FINGERUP, 1, cx, cy + 100));
    EXPECT_EQ(input().steer, 0) << "let go, the wheel comes back";
    // Grabbed anywhere, the wheel turns from where it was grabbed, and on across its bottom.
    send(finger(SDL_FINGERDOWN, 1, cx + 10, cy + 100));
    EXPECT_EQ(input().steer, 0);
    send(finger(SDL_FINGERMOTION, 1, cx - 10, cy + 100));
    EXPECT_NEAR(input().steer, 2 * std::atan2(10.0f, 100.0f) / (2 * 3.14159265f / 3), 1e-3);
    send(finger(SDL_FINGERUP, 1, cx - 10, cy + 100));
    // The steer buttons are gone with the wheel, also where the wheel does not cover them.
    UiRect right = rectOf("Canvas/button/Right");
    ASSERT_GT(right.x + right.w - 10, wheel.x + wheel.w);
    send(finger(SDL_FINGERDOWN, 2, right.x + right.w - 5, right.y + right.h / 2));
    EXPECT_EQ(input().steer, 0) << "the right steer button is not there with the wheel";
    send(finger(SDL_FINGERUP, 2, right.x + right.w - 5, right.y + right.h / 2));
}

TEST_F(UiPresses, TypingGoesIntoTheTappedInputFieldAndNotIntoDriving) {
    openWithUi("Entry", {"installed_apps=com.orvellumapp"});
    engine().frame();
    ASSERT_TRUE(shown("Canvas/OrvellumPnl"));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "ABCDX");
    EXPECT_FALSE(send(text)) << "no field has the keyboard yet";

    tapOn("Canvas/OrvellumPnl/ReferID");
    EXPECT_TRUE(send(text));
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_BACKSPACE;
    EXPECT_TRUE(send(key));
    EXPECT_EQ(component<InputField>("Canvas/OrvellumPnl/ReferID").text, "ABCD");
    key.key.keysym.sym = SDLK_UP;
    EXPECT_TRUE(send(key)) << "the field keeps the arrow keys from the truck";

    key.key.keysym.sym = SDLK_RETURN;
    send(key);
    key.key.keysym.sym = SDLK_UP;
    EXPECT_FALSE(send(key)) << "Enter gives the keyboard back";
}

TEST_F(UiPresses, AnAdCoversTheScreenUntilItsCloseButtonEndsIt) {
    playLevel1();
    int closed = 0;
    adClient().setHandler(AdEvent::InterstitialAdClosed, [&](const AdEventData&) { ++closed; });
    readyInterstitial();
    adClient().showInterstitial();
    ASSERT_EQ(adClient().onScreen(), AdOnScreen::interstitial);

    tapOn("Canvas/PauseButton");
    EXPECT_FALSE(shown("Canvas/Pause_penal")) << "the ad takes every press";
    tap(1280 - 24 - 48, 24 + 48);  // its close button, top right
    EXPECT_EQ(adClient().onScreen(), AdOnScreen::none);
    engine().frame();
    EXPECT_EQ(closed, 1);
    runFor(6);
    EXPECT_EQ(closed, 1) << "its timed end no longer comes";
    tapOn("Canvas/PauseButton");
    EXPECT_TRUE(shown("Canvas/Pause_penal"));
}

TEST_F(UiPresses, TheLoginScreensWaitForThePlayerToContinueOrCancel) {
    struct Case {
        float x;  // the panel's buttons: Cancel on the left, Continue on the right
        bool loggedIn, cancelled;
    };
    for (Case c : {Case{640 + 186, true, false}, Case{640 - 186, false, true}}) {
        SCOPED_TRACE(c.loggedIn);
        openWithUi("Menu");
        auto& sdk = engine().system<SimulatedSocialLogin>();
        sdk.initialise(nullptr, nullptr);
        engine().frame();
        std::optional<LoginResult> result;
        sdk.logIn({"public_profile", "email"}, [&](const LoginResult& r) { result = r; });
        runFor(5);  // far past the timed screens of a headless run
        ASSERT_TRUE(sdk.screensShown());
        EXPECT_FALSE(result);
        tap(c.x, 360 + 136);
        engine().frame();
        ASSERT_TRUE(result);
        EXPECT_EQ(sdk.loggedIn(), c.loggedIn);
        EXPECT_EQ(result->cancelled, c.cancelled);
        EXPECT_FALSE(sdk.screensShown());
    }
}

}  // namespace
}  // namespace qv::test
