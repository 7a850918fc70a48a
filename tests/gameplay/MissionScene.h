#pragma once
// Levels for the mission-script tests: real Bullet bodies in scenes loaded from JSON, time driven by frames.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/Audio.h"
#include "gameplay/Hazards.h"
#include "gameplay/LevelGoals.h"
#include "gameplay/Loading.h"
#include "gameplay/Unloading.h"
#include "menus/Main_Menu.h"
#include "physics/PhysicsScene.h"
#include "render/Camera.h"
#include "ui/Widgets.h"

namespace qv::test {

// Stands in for the horn on the object named "horn": records each playhorn1 with what the watched traffic car was
// doing at that moment.
class HornProbe : public Component {
    QV_COMPONENT(HornProbe)
public:
    struct Call {
        double speed;
        bool paused;
    };
    Ref<SceneObject> watch;
    std::vector<Call> calls;

    void visit(FieldVisitor& v) override {
        v.field("watch", watch);
        v.action("playhorn1", &HornProbe::playhorn1);
    }
    void playhorn1() {
        auto* p = watch ? watch->get<PathFollower>() : nullptr;
        calls.push_back({p ? p->speed : -1, p && p->paused()});
    }
};

// A zone whose rest test reads a speed the test sets, for the exact 1 km/h boundary that Bullet cannot hold.
template <class Zone>
class AtSpeed : public Zone {
public:
    static inline double kmh = 0;

protected:
    double restSpeed(const VehicleController&) const override { return kmh; }
};
class ControlChangeAtSpeed : public AtSpeed<ControlChange> {
    QV_COMPONENT(ControlChangeAtSpeed)
};
class loadcarAtSpeed : public AtSpeed<loadcar> {
    QV_COMPONENT(loadcarAtSpeed)
};

inline const Registry& missionRegistry() {
    static const Registry r = [] {
        Registry reg;
        registerGame(reg);
        reg.component<HornProbe>();
        reg.component<ControlChangeAtSpeed>();
        reg.component<loadcarAtSpeed>();
        return reg;
    }();
    return r;
}

// Scene pieces.
inline json plain(const std::string& name, bool shown = true, json components = json::array(),
                  json children = json::array(), const std::string& tag = "") {
    json o = object(name, {0, 0, 0}, components, children, tag);
    o["shown"] = shown;
    return o;
}
// A static trigger volume carrying one script.
inline json zone(const std::string& name, const Vec3& pos, json script, const Vec3& size = {8, 2, 12}) {
    return object(name, pos, {box(size, {}, true), script});
}
// Something that triggers zones: a small kinematic body the test moves.
inline json mover(const std::string& name, const std::string& tag, const Vec3& pos) {
    return object(name, pos, {body(100, true), box({1, 1, 1})}, json::array(), tag);
}
inline json withChildren(json o, json children) {
    o["children"] = std::move(children);
    return o;
}
inline json parked(json vehicleObject) {  // frozen, not driven: a cargo car before it takes over
    vehicleObject["components"][0]["kinematic"] = true;
    vehicleObject["components"][1]["enabled"] = false;
    return vehicleObject;
}
// The truck's ramp, tagged "sphere", with its animation controller switched off.
inline json rampChild() {
    return plain("Ramp", true, {{{"type", "Animator"}, {"enabled", false}}}, json::array(), "sphere");
}

class Mission : public ::testing::Test {
protected:
    void SetUp() override {
        missionRegistry().runStartHooks();
        Main_Menu::levlnum = 1;
    }
    // A new engine and fresh class statics, for the next case of a table.
    void fresh() {
        SetUp();
        game = std::make_unique<TestEngine>(missionRegistry());
        e = game->engine.get();
    }

    void load(const std::vector<json>& objects) { test::load(*e, objects); }

    // Any object, shown or not, by path or (without a "/") by name wherever it hangs now.
    SceneObject* maybe(const std::string& path) {
        SceneObject* found = nullptr;
        bool byName = path.find('/') == std::string::npos;
        e->forEachObject([&](SceneObject& o) {
            if (!found && (byName ? o.name() : o.path()) == path) found = &o;
        });
        return found;
    }
    SceneObject& at(const std::string& path) {
        SceneObject* o = maybe(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool shown(const std::string& path) { return at(path).shown(); }
    template <class T>
    T& part(const std::string& path) {
        T* c = at(path).get<T>();
        if (!c) throw std::runtime_error(path + " has no such component");
        return *c;
    }
    bool driving(const std::string& path) { return part<VehicleController>(path).enabled(); }
    bool frozen(const std::string& path) { return part<PhysicsBody>(path).isKinematic(); }
    void moveTo(const std::string& path, const Vec3& p) { at(path).setPosition(p); }

    void frames(long n) {
        for (long i = 0; i < n; ++i) e->frame();
    }
    // Runs frames up to and including the next one with a physics step (every frame at game speed 1).
    void step() {
        auto& world = e->system<PhysicsWorld>();
        for (auto before = world.steps(); world.steps() == before;) e->frame();
    }
    // Runs frames until `done` holds after one; answers how many ran, or -1 after `maxSeconds`.
    long framesUntil(const std::function<bool()>& done, double maxSeconds) {
        for (long i = 1; i <= framesFor(maxSeconds); ++i) {
            e->frame();
            if (done()) return i;
        }
        return -1;
    }
    // Drives with the shared input until `who` passes `z`, then brakes; answers whether `done` came within `seconds`.
    bool driveTo(const std::string& who, double z, const std::function<bool()>& done, double seconds = 20) {
        drive(*e, 0.6);
        return framesUntil(
                   [&] {
                       if (at(who).position().z > z) drive(*e, 0, 0, 1);
                       return done();
                   },
                   seconds) > 0;
    }
    bool logged(const std::string& text) { return e->log().contains(text, LogLevel::error); }
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        for (auto& l : e->log().lines())
            if (l.level == LogLevel::error) out.push_back(l.text);
        return out;
    }

    std::unique_ptr<TestEngine> game = std::make_unique<TestEngine>(missionRegistry());
    Engine* e = game->engine.get();
};

}  // namespace qv::test
