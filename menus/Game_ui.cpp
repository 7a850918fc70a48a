// The gameplay HUD: instructions, pause, sound, camera and the ways out of a level.
#include "menus/Game_ui.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "menus/Main_Menu.h"
#include "menus/TruckPaint.h"
#include "online/Orvellum.h"
#include "prefs/Prefs.h"
#include "render/Camera.h"
#include "saved/Keys.h"
#include "shell/SplashScript.h"
#include "vehicles/Vehicles.h"

namespace qv {

void Game_ui::visit(FieldVisitor& v) {
    v.field("Instrction_Penal", Instrction_Penal, Need::required);
    v.field("Pause_penal", Pause_penal, Need::required);
    v.field("soundon", soundon, Need::required);
    v.field("soundoff", soundoff, Need::required);
    v.field("chasecamera", chasecamera, Need::required);
    v.field("hoodcamera", hoodcamera, Need::required);
    v.field("timer", timer, Need::required);
    v.field("race", race, Need::required);
    v.field("brack", brack, Need::required);
    v.field("button", button, Need::required);
    v.field("truck", truck);
    v.field("red", red);
    v.field("blue", blue);
    v.field("White", White);
    v.action("Instruction_Ok", &Game_ui::Instruction_Ok);
    v.action("Pause", &Game_ui::Pause);
    v.action("Resume", &Game_ui::Resume);
    v.action("SoundOn", &Game_ui::SoundOn);
    v.action("SoundOff", &Game_ui::SoundOff);
    v.action("changecamera", &Game_ui::changecamera);
    v.action("Home", &Game_ui::Home);
    v.action("Next", &Game_ui::Next);
    v.action("Resart", &Game_ui::Resart);
}

void Game_ui::onCreate() { engine().setMasterVolume(1); }

void Game_ui::onStart() {
    switch (Main_Menu::x) {
        case 1: paintTruck(truck, red); break;
        case 2: paintTruck(truck, blue); break;
        case 3: paintTruck(truck, White); break;
        default: break;  // no colour picked: the material keeps its texture
    }
    engine().setGameSpeed(1);
}

void Game_ui::Instruction_Ok() {
    Instrction_Penal->setShown(false);
    timer->setShown(true);
    race->setShown(true);
    brack->setShown(true);
    button->setShown(true);
}

// Pausing slows the game to a tenth rather than stopping it.
void Game_ui::Pause() {
    engine().setGameSpeed(0.1);
    engine().setMasterVolume(0);
    Pause_penal->setShown(true);
}

void Game_ui::Resume() {
    engine().setGameSpeed(1);
    Pause_penal->setShown(false);
    engine().setMasterVolume(1);
}

void Game_ui::SoundOn() {
    engine().setMasterVolume(0);
    soundon->setShown(false);
    soundoff->setShown(true);
}

void Game_ui::SoundOff() {
    engine().setMasterVolume(1);
    soundon->setShown(true);
    soundoff->setShown(false);
}

void Game_ui::changecamera() {
    if (hoodcamera->shown()) {
        chasecamera->setShown(true);
        hoodcamera->setShown(false);
    } else if (chasecamera->shown()) {
        chasecamera->setShown(false);
        hoodcamera->setShown(true);
        // A cargo hand-over may have switched the hood camera's camera off.
        Camera* cam = hoodcamera->get<Camera>();
        if (!cam) throw NullReference("hoodcamera has no Camera");
        cam->setEnabled(true);
    }
}

void Game_ui::Home() { leave(kHome); }

void Game_ui::Next() {
    StartSequence(&Game_ui::Home_Next_Ads);
    leave(kNext);
}

void Game_ui::Resart() { leave(kRestart); }

// Whatever was pressed when the player left (a pedal held, a hand-over under way) is let go, so nothing drives in
// the next scene.
void Game_ui::leave(int how) {
    x = how;
    vehicleInput().set({});
    engine().loadScene(1);
}

// The scene load ends it; only the speed change matters.
Sequence Game_ui::Home_Next_Ads() {
    engine().setGameSpeed(1);
    co_await seconds(0.125);
}

std::string timerText(float Timer) {
    // Past the time-out the countdown goes on below zero, but the label stays at 00:00.
    Timer = std::max(Timer, 0.0f);
    auto twoDigits = [](long long n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%02lld", n < 0 ? "-" : "", std::llabs(n));
        return std::string(buf);
    };
    double t = Timer;
    double minutes = std::floor(t / 60);
    double secs = std::floor(t - 60 * minutes);
    return twoDigits(static_cast<long long>(minutes)) + ":" + twoDigits(static_cast<long long>(secs));
}

void TimerGame::visit(FieldVisitor& v) {
    v.field("TimerText", TimerText, Need::required);
    v.field("LevelTime", LevelTime);
    v.field("Timer", Timer);
    v.field("Faild_penal1", Faild_penal1, Need::required);
    v.field("once", once);
}

void TimerGame::onStart() {
    engine().setGameSpeed(1);
    int level = Main_Menu::levlnum;
    if (level < 1 || static_cast<std::size_t>(level) > LevelTime.size()) {
        // Counting down from nothing would fail the level at once: a missing entry stops the countdown instead.
        log().error("TimerGame: no LevelTime entry for level " + std::to_string(level));
        setEnabled(false);
        return;
    }
    Timer = LevelTime[static_cast<std::size_t>(level - 1)];
}

void TimerGame::onFrame() {
    Timer -= static_cast<float>(engine().deltaTime());
    // The label shows whole seconds: it is written again only when they change.
    if (const double whole = std::floor(static_cast<double>(Timer)); !labelled_ || whole != labelSeconds_) {
        TimerText->text = timerText(Timer);
        labelSeconds_ = whole;
        labelled_ = true;
    }
    if (Timer <= 0 && once) {
        Orvellum::isRestarted = true;
        Faild_penal1->setShown(true);
        if (SceneObject* splash = engine().find("SplashAds"))
            if (auto* ads = splash->get<SplashScript>()) ads->GameOver();
        engine().setGameSpeed(0.01);
        engine().setMasterVolume(0);
        once = false;
    }
}

// ---- StarRating ----

int starsFor(double taken, double threeStars, double twoStars) {
    if (taken <= threeStars) return 3;
    return taken <= twoStars ? 2 : 1;
}

int StarRating::award() {
    const int n = Main_Menu::levlnum;
    TimerGame* t = timer.get();
    const auto at = static_cast<std::size_t>(n - 1);
    if (!t || n < 1 || at >= t->LevelTime.size()) return 0;
    const double taken = static_cast<double>(t->LevelTime[at] - t->Timer);
    const int earned = at < threeStars.size() && at < twoStars.size()
                           ? starsFor(taken, static_cast<double>(threeStars[at]), static_cast<double>(twoStars[at]))
                           : 1;
    for (std::size_t i = 0; i < stars.size(); ++i)
        if (SceneObject* s = stars[i].get()) s->setShown(static_cast<int>(i) < earned);
    if (earned > prefs().getInt(keys::starsOf(n))) prefs().setInt(keys::starsOf(n), earned);
    log().normal("stars: level " + std::to_string(n) + " finished in " + std::to_string(int(std::round(taken))) +
                 " s earns " + std::to_string(earned));
    return earned;
}

}  // namespace qv
