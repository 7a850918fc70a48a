// The main menu: main panel, truck colours and the level page.
#include "menus/Main_Menu.h"

#include <algorithm>

#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/ScriptEngine.h"
#include "device/Device.h"
#include "menus/Game_ui.h"
#include "menus/TruckPaint.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"

namespace qv {

// Moves the player between the main panel, vehicle page and level page by hiding one object and
// showing another, then starts the gameplay scene. The colour steps keep their choice in x and
// repaint the truck at once; Game_ui reads x again when a level starts. Levels start through
// Select_Level, which records the number, raises the loading overlay and leaves the scene change
// to Wait. On start the menu also acts on how the last level was left, so a level can begin
// without a press.
void Main_Menu::visit(FieldVisitor& v) {
    v.field("MainPannel", MainPannel, Need::required);
    v.field("Levels", Levels, Need::required);
    v.field("loading", loading, Need::required);
    v.field("level_selection", level_selection, Need::required);
    v.field("p1", p1, Need::required);
    v.field("p2", p2, Need::required);
    v.field("n1", n1, Need::required);
    v.field("n2", n2, Need::required);
    v.field("vechal_selction", vechal_selction, Need::required);
    v.field("truck", truck);
    v.field("red", red);
    v.field("blue", blue);
    v.field("White", White);
    v.action("Play", &Main_Menu::Play);
    v.action("next1", &Main_Menu::next1);
    v.action("next2", &Main_Menu::next2);
    v.action("perious1", &Main_Menu::perious1);
    v.action("perious2", &Main_Menu::perious2);
    v.action("select", &Main_Menu::select);
    v.action("backvehicle", &Main_Menu::backvehicle);
    v.action("backlevelselection", &Main_Menu::backlevelselection);
    v.action("Select_Level", &Main_Menu::Select_Level);
    v.action("OpenURL", &Main_Menu::OpenURL);
}

void Main_Menu::onStart() {
    // A level can be left while paused or timed out, with the sound off and the game slowed, so
    // both are put back first.
    engine().setMasterVolume(1);
    engine().setGameSpeed(1);
    Schedule(&Main_Menu::FirstLoading, 3.0);
    // A saved request for the level page, cleared once served so that the next visit opens on the
    // main panel.
    if (prefs().getInt(keys::ClickNext) == 1) {
        openLevelPage();
        prefs().setInt(keys::ClickNext, 0);
    }
    // The way back from a level, as the HUD left it: Restart plays the same level again at once, Next the next
    // level when it is open (else the level page), Home stays on the main panel.
    const int after = Game_ui::x;
    // Cleared before it is acted on, so a later load of this scene does not repeat the choice.
    Game_ui::x = Game_ui::kHome;
    if (after == Game_ui::kNext) {
        openLevelPage();
        const int next = levlnum + 1;
        // The larger of the two saved counts, plus one, is the highest open level: with 4 and 3
        // saved, open is 5, so Next after level 4 starts level 5, while after level 5 it stays on
        // the level page.
        const int open = std::max(prefs().getInt(keys::Unlock), prefs().getInt(keys::UnlockStatus)) + 1;
        if (levlnum >= 1 && next <= kLastLevel && next <= open) Select_Level(next);
    } else if (after == Game_ui::kRestart && levlnum >= 1 && levlnum <= kLastLevel) {
        openLevelPage();
        Select_Level(levlnum);
    }
}

// The grid sits on the level page, so the page is shown with it.
void Main_Menu::openLevelPage() {
    MainPannel->setShown(false);
    level_selection->setShown(true);
    Levels->setShown(true);
}

void Main_Menu::FirstLoading() { loading->setShown(false); }

void Main_Menu::Play() {
    MainPannel->setShown(false);
    vechal_selction->setShown(true);
}

void Main_Menu::next1() {
    x = 1;
    paintTruck(truck, red);
    log().normal("red");
    n1->setShown(false);
    n2->setShown(true);
    p1->setShown(true);
}

void Main_Menu::next2() {
    x = 2;
    paintTruck(truck, blue);
    log().normal("texture " + blue->name);
    n1->setShown(false);
    n2->setShown(false);
    p1->setShown(false);  // the last step offers only its own "previous"
    p2->setShown(true);
}

// White is stored as 3, not 0: Game_ui paints nothing for 0.
void Main_Menu::perious1() {
    x = 3;
    paintTruck(truck, White);
    n1->setShown(true);
    n2->setShown(false);
    p1->setShown(false);
}

// Restores the buttons next1 left; n1 is hidden already.
void Main_Menu::perious2() {
    x = 1;
    paintTruck(truck, red);
    n2->setShown(true);
    p1->setShown(true);
    p2->setShown(false);
}

void Main_Menu::select() {
    vechal_selction->setShown(false);
    level_selection->setShown(true);
}

void Main_Menu::backvehicle() {
    vechal_selction->setShown(false);
    MainPannel->setShown(true);
}

void Main_Menu::backlevelselection() {
    level_selection->setShown(false);
    vechal_selction->setShown(true);
}

void Main_Menu::Select_Level(int Level) {
    levlnum = Level;
    prefs().setInt(keys::Levels, Level);
    Levels->setShown(false);
    loading->setShown(true);
    StartSequence(&Main_Menu::Wait);
}

// Holds the overlay up for 1.5 s before the scene changes.
Sequence Main_Menu::Wait() {
    co_await seconds(1.5);
    engine().loadScene(3);
}

void Main_Menu::OpenURL(std::string URL) { device().openURL(URL); }

}  // namespace qv
