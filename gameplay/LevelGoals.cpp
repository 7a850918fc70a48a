// The level's set-up and goals: the level picked, the finish, the instructions and the guides.
#include "gameplay/LevelGoals.h"

#include <cmath>
#include <functional>

#include "core/Log.h"
#include "core/ScriptEngine.h"
#include "menus/Game_ui.h"
#include "menus/Main_Menu.h"
#include "menus/Shop.h"
#include "online/Orvellum.h"
#include "physics/Physics.h"
#include "prefs/Prefs.h"
#include "saved/Keys.h"
#include "shell/SplashScript.h"
#include "vehicles/Vehicles.h"

namespace qv {

// ---- Level_Manager ----

void Level_Manager::visit(FieldVisitor& v) {
    v.field("Truck", Truck, Need::required);
    v.field("True", True);
    v.field("Levels", Levels);
    v.field("References", References);
    v.field("timer", timer);
    v.field("resetPenalty", resetPenalty);
    v.field("resetNotice", resetNotice);
    v.field("TruckBodies", TruckBodies);
    v.field("TruckPresets", TruckPresets);
    v.field("TruckMasses", TruckMasses);
    v.action("ResetVehicle", &Level_Manager::ResetVehicle);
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
    driveThePickedTruck();
}

// Before the truck's first physics step, so its body joins the world with the picked truck's mass.
void Level_Manager::driveThePickedTruck() {
    if (TruckBodies.empty()) return;
    int n = TruckPick::picked;
    if (n < 0 || n >= static_cast<int>(TruckBodies.size()) || !TruckPick::owned(prefs(), n)) n = 0;
    for (std::size_t i = 0; i < TruckBodies.size(); ++i)
        if (SceneObject* body = TruckBodies[i].get()) body->setShown(static_cast<int>(i) == n);
    const auto at = static_cast<std::size_t>(n);
    if (at < TruckPresets.size())
        if (auto* controller = part<VehicleController>(Truck)) controller->usePreset(TruckPresets[at]);
    if (at < TruckMasses.size())
        if (auto* body = part<PhysicsBody>(Truck)) body->mass = TruckMasses[at];
}

namespace {
constexpr double kCheckpointLead = 1.0;  // a checkpoint is where the vehicle was this many seconds before the zone

void eachBelow(SceneObject& o, const std::function<void(SceneObject&)>& f) {
    f(o);
    for (SceneObject* c : o.children()) eachBelow(*c, f);
}

bool isBelow(const SceneObject* o, const SceneObject* root) {
    for (; o; o = o->parent())
        if (o == root) return true;
    return false;
}
}  // namespace

void Level_Manager::onStart() {
    // The vehicles and the mission zones of the level: the level's content and the truck with what rides on it.
    vehicles_.clear();
    zones_.clear();
    if (SceneObject* truck = Truck.get()) collect(*truck);
    if (SceneObject* content = playedLevel()) collect(*content);
}

SceneObject* Level_Manager::playedLevel() const {
    const int n = Main_Menu::levlnum;
    return n >= 1 && n <= static_cast<int>(Levels.size()) ? Levels[static_cast<std::size_t>(n - 1)].get() : nullptr;
}

void Level_Manager::collect(SceneObject& root) {
    eachBelow(root, [&](SceneObject& o) {
        auto* controller = o.get<VehicleController>();
        auto* body = o.get<PhysicsBody>();
        if (controller && body) vehicles_.push_back({&o, controller, body, {}, {}, false, nullptr});
        const auto* box = o.get<CollisionBox>();
        if (!box || !box->trigger) return;
        bool mission = false;
        for (auto& c : o.components()) mission = mission || dynamic_cast<MissionScript*>(c.get());
        if (!mission) return;
        auto f = [](const std::vector<float>& v, std::size_t i, double d) { return v.size() > i ? v[i] : d; };
        Zone z;
        z.object = &o;
        z.centre = Vec3(f(box->center, 0, 0), f(box->center, 1, 0), f(box->center, 2, 0));
        z.half = Vec3(f(box->size, 0, 1) / 2, f(box->size, 1, 1) / 2, f(box->size, 2, 1) / 2);
        // The box's corner as far as zoneAt reaches (2 m above and below it), with room for rounding.
        const double r = z.centre.length() + Vec3(z.half.x, std::abs(z.half.y) + 2, z.half.z).length() + 0.01;
        z.reach2 = r * r;
        zones_.push_back(z);
    });
}

SceneObject* Level_Manager::inControl() {
    for (auto& t : vehicles_) {
        SceneObject* v = t.vehicle.get();
        if (!v || !v->shownInHierarchy()) continue;
        if (t.controller->enabled() && !t.body->isKinematic()) return v;
    }
    return nullptr;
}

const SceneObject* Level_Manager::zoneAt(const Tracked& t) {
    const SceneObject* v = t.vehicle.get();
    const Vec3 p = v->position();
    for (Zone& z : zones_) {
        const SceneObject* o = z.object.get();
        if (!o || !o->shownInHierarchy()) continue;
        // Its place, and whether it rides with the vehicle, change only when it or an object above it moves or
        // changes parent: that is when its world stamp changes.
        if (z.stamp == 0 || o->worldStampIfKnown() != z.stamp || z.below != v) {
            z.stamp = 0;
            if (isBelow(o, v)) continue;  // its own sensor rides with it
            z.at = o->position();
            z.toLocal = o->rotation().inverse();
            z.stamp = o->worldStamp();
            z.below = v;
        }
        const Vec3 d = p - z.at;
        if (d.dot(d) > z.reach2) continue;  // too far to be in it
        const Vec3 local = z.toLocal.rotate(d) - z.centre;
        if (std::abs(local.x) <= z.half.x && std::abs(local.y) <= z.half.y + 2 && std::abs(local.z) <= z.half.z)
            return o;
    }
    return nullptr;
}

void Level_Manager::track(Tracked& t) {
    SceneObject* v = t.vehicle.get();
    const double now = engine().clock().time();
    const Pose here{v->position(), v->forward(), now};
    if (!t.had) {  // where it took control is its first checkpoint
        t.had = true;
        t.checkpoint = here;
    }
    const SceneObject* zone = zoneAt(t);
    if (zone && zone != t.zone && !t.outside.empty()) t.checkpoint = t.outside.front();
    t.zone = zone ? zone : t.zone;
    if (zone) return;
    t.outside.push_back(here);
    while (t.outside.size() > 1 && t.outside[1].time <= now - kCheckpointLead) t.outside.pop_front();
}

void Level_Manager::onFrame() {
    // A countdown that has run out has failed the level.
    if (const TimerGame* t = timer.get(); t && !t->once) {
        endLevel();
        return;
    }
    SceneObject* v = inControl();
    for (auto& t : vehicles_)
        if (v && t.vehicle.get() == v) track(t);
}

void Level_Manager::ResetVehicle() {
    if (!enabled()) return;  // the level is over
    SceneObject* v = inControl();
    if (!v) return;
    for (auto& t : vehicles_) {
        if (t.vehicle.get() != v || !t.had) continue;
        Vec3 ahead = t.checkpoint.forward;
        ahead.y = 0;
        ahead = ahead.length() > 1e-6 ? ahead.normalized() : Vec3::forward();
        const double yaw = std::atan2(ahead.x, ahead.z) * 180 / 3.14159265358979323846;
        v->setRotation(Quat::axisAngle(Vec3::up(), yaw));
        v->setPosition(t.checkpoint.at + Vec3::up() * 0.3);
        v->get<PhysicsBody>()->stopMoving();
        t.outside.clear();
        t.zone = nullptr;
        break;
    }
    if (TimerGame* t = timer.get()) t->Timer -= static_cast<float>(resetPenalty);
    if (SceneObject* notice = resetNotice.get()) {
        notice->setShown(true);
        Schedule(&Level_Manager::hideResetNotice, 2.0);
    }
    log().normal("vehicle reset: '" + v->path() + "'");
}

void Level_Manager::hideResetNotice() {
    if (SceneObject* notice = resetNotice.get()) notice->setShown(false);
}

// ---- End ----

void End::visit(FieldVisitor& v) {
    v.field("EndPenal", EndPenal, Need::required);
    v.field("wait1", wait1);
    v.field("loadingPanel", loadingPanel);
    v.field("True", True);
}

void End::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Car") || paid_) return;
    paid_ = true;
    endLevel();
    StartSequence(&End::wait);  // slows and mutes at once, within this physics step
    a = prefs().getInt(keys::Levels);
    if (a >= 1 && a <= 15) prefs().setInt(keys::Unlock, a);
}

Sequence End::wait() {
    slowDownAndMute();
    co_await seconds(0.125);
    prefs().setInt(keys::score, prefs().getInt(keys::score) + 200);
    show(EndPenal, true);
}

// ---- level ----

void level::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("level") || done_) return;
    done_ = true;
    endLevel();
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
