#include "gameplay/LevelGoals.h"

#include "core/ScriptEngine.h"
#include "menus/Game_ui.h"
#include "online/Orvellum.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"
#include "shell/SplashScript.h"

namespace qv {

// ---- Level_Manager ----

void Level_Manager::visit(FieldVisitor& v) {
    v.field("Truck", Truck, Need::required);
    v.field("True", True);
    v.field("Levels", Levels);
    v.field("References", References);
}

void Level_Manager::onCreate() {
    engine().setGameSpeed(1);
    if (SceneObject* content = levelEntry(Levels, "Levels")) content->setShown(true);
    // Without a start marker the truck starts where the scene put it.
    SceneObject* start = levelEntry(References, "References");
    SceneObject* truck = ref(Truck);
    if (start && truck) {
        truck->setPosition(start->position());
        truck->setRotation(start->rotation());
    }
}

// ---- End ----

void End::visit(FieldVisitor& v) {
    v.field("EndPenal", EndPenal, Need::required);
    v.field("wait1", wait1);
    v.field("loadingPanel", loadingPanel);
    v.field("True", True);
}

void End::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Car")) return;
    StartSequence(&End::wait);  // slows and mutes at once, within this physics step
    a = prefs().getInt(keys::Levels);
    if (a >= 1 && a <= 15) prefs().setInt(keys::Unlock, a);
}

Sequence End::wait() {
    slowDownAndMute();
    stopLevelTimer();
    co_await seconds(0.125);
    prefs().setInt(keys::score, prefs().getInt(keys::score) + 200);
    show(EndPenal, true);
}

// ---- level ----

void level::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("level")) return;
    Orvellum::isRestarted = true;
    stopLevelTimer();
    show(levelComplete, true);
    // The panel's star rating, if it has one, for the time this run took.
    if (SceneObject* panel = levelComplete.get())
        for (SceneObject* part : panel->children())
            if (auto* rating = part->get<StarRating>()) rating->award();
    // The splash object lives from the first scene on; a gameplay scene opened on its own has none.
    SceneObject* splash = engine().find("SplashAds");
    if (!splash) {
        fault("no object named \"SplashAds\": no level-end interstitial");
        return;
    }
    if (auto* s = splash->get<SplashScript>()) s->GameOver();
    else fault("\"SplashAds\" has no SplashScript: no level-end interstitial");
}

// ---- guides ----

void Instruction::onTriggerEnter(SceneObject& other) {
    if (other.compareTag("Player")) StartSequence(&Instruction::wait);
}

Sequence Instruction::wait() {
    show(Instruction1, true);
    co_await seconds(3);
    show(Instruction1, false);
}

void Arrowoff::visit(FieldVisitor& v) {
    v.field("Arrow", Arrow);
    v.field("Arrow1", Arrow1);
    v.field("vlc", vlc);
    v.field("rope1", rope1);
    v.field("nextcubes", nextcubes);
}

void Arrowoff::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    show(Arrow, false);
    show(Arrow1, true);
    show(rope1, true);
    show(vlc, false);
    showAll(nextcubes, "nextcubes");
}

void dirctioncube::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    show(dirction, true);
    Schedule(&dirctioncube::dirction1, 3.0);
}

void dirctioncube::dirction1() { show(dirction, false); }

void circle::onTriggerStay(SceneObject& other) {
    if (other.compareTag("Player")) engine().destroy(&object());
}

void carscript::visit(FieldVisitor& v) {
    v.field("rope1", rope1);
    v.field("rope2", rope2);
    v.field("cubeon", cubeon);
}

void carscript::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Car")) return;
    show(rope1, false);
    show(rope2, true);
    show(cubeon, true);
}

}  // namespace qv
