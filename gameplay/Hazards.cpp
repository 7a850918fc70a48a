// Hazards: the damage sensor and a failed level, traffic that stops and sounds its horn, gates.
#include "gameplay/Hazards.h"

#include <algorithm>

#include "core/Log.h"
#include "core/ScriptEngine.h"
#include "device/Device.h"
#include "props/Props.h"
#include "ui/Widgets.h"

namespace qv {

// ---- End1 ----

void End1::visit(FieldVisitor& v) {
    v.field("EndPenal", EndPenal);
    v.field("killman", killman);
    v.field("loadingPanel", loadingPanel);
    v.field("drive", drive);
    v.field("Health", Health);
    v.field("True", True);
}

void End1::onCreate() {
    // Without this, a sensor with no bar would keep health_ at 0, and its first hit, which changes
    // no health, would already fail the level.
    if (damage == 0) setHealth(100);
}

void End1::setHealth(float value) {
    health_ = value;
    if (Slider* bar = ref(Health)) bar->setValue(value);
}

float End1::health() const {
    const Slider* bar = Health.get();
    return bar ? bar->value() : health_;
}

void End1::onTriggerEnter(SceneObject& other) {
    if (failed_) return;  // the level is over: later hits change nothing
    if (other.compareTag("man")) {
        show(killman, true);
        failed_ = true;
        endLevel();
        // wait() runs up to its co_await inside this call, so the slowdown is immediate. At a
        // tenth of game speed, its 0.125 game seconds last about 1.25 real seconds.
        StartSequence(&End1::wait);
        return;
    }
    if (other.compareTag("TrafficCar")) {
        StartSequence(&End1::drive1);
        device().vibrate();
        static constexpr float kAfterHit[] = {50, 30, 0};  // by the hits before this one: 1, 2, 3
        // The first hit finds damage at 0, skips the table and leaves 100. The second finds 1 and
        // takes kAfterHit[0], 50; the fourth finds 3 and takes 0, which the test below matches
        // exactly because the table holds a literal 0.
        if (damage >= 1 && damage <= 3) {
            log().normal("waht the hell ");
            setHealth(kAfterHit[damage - 1]);
        }
        ++damage;
        if (health() == 0) {
            failed_ = true;
            endLevel();
            StartSequence(&End1::wait1);
        }
    }
}

Sequence End1::wait() {
    slowDownAndMute();
    co_await seconds(0.125);
    show(EndPenal, true);
}

// Not a coroutine itself: it hands back the sequence wait() makes, so both kinds of failure end
// the same way.
Sequence End1::wait1() { return wait(); }

Sequence End1::drive1() {
    show(drive, true);
    co_await seconds(1);
    show(drive, false);
}

// ---- traffic zones ----

void TrafficZone::soundHorn() {
    horn = engine().find("horn");
    SceneObject* h = horn.get();
    if (!h) {
        fault("no shown object is named \"horn\": no horn");
        return;
    }
    // Reached by its operation's name, so the traffic does not depend on the horn's class.
    for (auto& c : h->components()) {
        ActionArgs play;
        // The operation must take no arguments, hence the null given to invoke. The first
        // component that offers it is played and the search ends.
        if (findAction(*c, "playhorn1", play) && play.kind == ActionArgs::none) {
            c->asHook("playhorn1", [&] { play.invoke(nullptr); });
            return;
        }
    }
    fault("\"horn\" has no component with the operation playhorn1");
}

void avoidtrafic::visit(FieldVisitor& v) {
    v.field("horn", horn);
    v.field("car", car);
    v.field("_tires", _tires);
    v.field("walk", walk);
}

void avoidtrafic::turnWheels(bool on) {
    for (std::size_t i = 0; i < _tires.size(); ++i) {
        SceneObject* tire = _tires[i].get();
        auto* rotator = tire ? tire->get<AutoRotator>() : nullptr;
        if (rotator) rotator->setEnabled(on);
        else fault("'_tires[" + std::to_string(i) + "]' is empty or has no AutoRotator");
        if (!on) walk = false;
    }
}

void avoidtrafic::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    if (auto* m = mover()) m->speed = 0;
    turnWheels(false);
    soundHorn();
}

void avoidtrafic::onTriggerExit(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    // The speed from before the stop is not kept: a car that came at 5 leaves at 8.
    if (auto* m = mover()) m->speed = 8;
    walk = true;
    turnWheels(true);
}

void trafic::visit(FieldVisitor& v) {
    v.field("horn", horn);
    v.field("car", car);
    v.field("walk", walk);
}

void trafic::onTriggerEnter(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    soundHorn();
    stop1();
}

void trafic::onTriggerExit(SceneObject& other) {
    if (!other.compareTag("Player")) return;
    walk = true;
    play1();
}

void trafic::stop1() {
    walk = false;
    if (auto* m = mover()) m->Pause();
}

void trafic::play1() {
    if (auto* m = mover()) m->Resume();
}

// ---- LookAhead ----

void LookAhead::blockedBy(SceneObject& other) {
    if (std::none_of(waitFor.begin(), waitFor.end(), [&](const std::string& t) { return other.compareTag(t); })) return;
    // Refreshed on each matching contact, also while already holding, because onFrame measures the
    // clear time from here. A body last found at 10.00 keeps the hold until the first frame at or
    // after about 10.042.
    seen_ = engine().clock().time();
    PathFollower* m = ref(mover);
    // A mover that is already off is not claimed: holding_ stays false, so onFrame will not switch
    // on what something else switched off.
    if (m && !holding_ && m->enabled()) {
        m->setEnabled(false);
        holding_ = true;
    }
}

void LookAhead::onFrame() {
    // Stays come every physics step, 1/60 s of game time apart: two missed steps mean the way is clear.
    if (!holding_ || engine().clock().time() - seen_ < 2.5 / 60) return;
    // Cleared before the lookup, so a mover that has gone leaves no hold behind.
    holding_ = false;
    if (PathFollower* m = ref(mover)) m->setEnabled(true);
}

// ---- Gate ----

void Gate::setOpen(bool open) {
    if (Animator* a = ref(anm)) a->setBool("IsOpen", open);
}

void Gate::onTriggerEnter(SceneObject&) { setOpen(true); }

void Gate::onTriggerExit(SceneObject&) { setOpen(false); }

}  // namespace qv
