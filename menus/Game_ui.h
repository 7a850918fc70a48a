// The gameplay HUD: instructions, pause, sound, camera and the ways out of a level.
#pragma once
#include <string>
#include <vector>

#include "core/Visitor.h"
#include "script/Script.h"
#include "ui/Widgets.h"

namespace qv {

class Material;
class Texture;

// The gameplay HUD: instructions, pause, sound, chase/hood camera, and the ways out of a level (all of them go
// back through the entry scene to the menu, which acts on the way the player left).
class Game_ui : public Script {
    QV_COMPONENT(Game_ui)
public:
    // How the player left the level, for the menu on the way back through the entry scene: Home (the main panel),
    // Next (the next level, or the level page when it is not open) or Restart (the same level again at once). The
    // menu reads it once. Shared for the run; reset when a run starts.
    static constexpr int kHome = 0, kNext = 1, kRestart = 2;
    static inline int x = kHome;
    static void resetStatics() { x = 0; }

    Ref<SceneObject> Instrction_Penal;
    Ref<SceneObject> Pause_penal;
    Ref<SceneObject> soundon;
    Ref<SceneObject> soundoff;
    Ref<SceneObject> chasecamera;
    Ref<SceneObject> hoodcamera;
    Ref<SceneObject> timer;
    Ref<SceneObject> race;
    Ref<SceneObject> brack;
    Ref<SceneObject> button;
    Material* truck = nullptr;
    Texture* red = nullptr;
    Texture* blue = nullptr;
    Texture* White = nullptr;

    void visit(FieldVisitor& v) override;
    void onCreate() override;
    void onStart() override;

    void Instruction_Ok();
    void Pause();
    void Resume();
    void SoundOn();
    void SoundOff();
    void changecamera();
    void Home();
    void Next();
    void Resart();

    Sequence Home_Next_Ads();

private:
    void leave(int how);
};

// The level countdown: fails the level when the level's time limit runs out.
class TimerGame : public Script {
    QV_COMPONENT(TimerGame)
public:
    Ref<Text> TimerText;
    std::vector<float> LevelTime;  // seconds for level n at position n - 1
    float Timer = 0;               // seconds left
    Ref<SceneObject> Faild_penal1;
    bool once = true;  // the timeout has not been handled yet

    void visit(FieldVisitor& v) override;
    void onStart() override;
    void onFrame() override;

private:
    bool labelled_ = false;    // the label has been written
    double labelSeconds_ = 0;  // the whole seconds it shows
};

// The stars a finished level earns: three within its par time, two within a looser one, one for finishing. Shown
// on the level-complete panel (the first as many of `stars` as were earned) and kept, the best of every run, under
// the level's saved key.
class StarRating : public Script {
    QV_COMPONENT(StarRating)
public:
    Ref<TimerGame> timer;
    std::vector<float> threeStars;  // seconds for level n at position n - 1
    std::vector<float> twoStars;
    std::vector<Ref<SceneObject>> stars;

    void visit(FieldVisitor& v) override {
        v.field("timer", timer, Need::required);
        v.field("threeStars", threeStars);
        v.field("twoStars", twoStars);
        v.field("stars", stars);
    }
    // For the level being played, finished now: the stars it earned this time (shown, and saved if the best).
    int award();
};

// 1, 2 or 3 stars for a level of `threeStars` and `twoStars` seconds finished in `taken` seconds.
int starsFor(double taken, double threeStars, double twoStars);

// Minutes and seconds left, each at least two digits: 125.4 -> "02:05"; none left (or less) -> "00:00".
std::string timerText(float Timer);

}  // namespace qv
