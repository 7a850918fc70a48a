/*
 * Builds scenes as JSON values, loads them into a running engine and gives tests short ways to
 * reach what was loaded. Component entries go into object(), objects nest as children, and load()
 * wraps the list as scene text for the SceneManager. The engine must be made with
 * physicsRegistry(), because scenes name the trigger probe by its type. After loading, tests look
 * up components by path, steer vehicles through the shared input and read the events the probes
 * gathered.
 */
#pragma once
// Scene building blocks for the physics, vehicle and prop tests: real Bullet bodies in scenes loaded from JSON.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Registry.h"
#include "core/SceneObject.h"
#include "physics/Physics.h"
#include "props/Props.h"
#include "scene/SceneManager.h"
#include "support/TestEngine.h"
#include "vehicles/Vehicles.h"

namespace qv::test {

using nlohmann::json;

// Records every trigger callback its object gets, with the physics step it came in.
class TriggerProbe : public Component {
    QV_COMPONENT(TriggerProbe)
public:
    struct Event {
        int phase;  // 0 enter, 1 stay, 2 exit
        std::string other;
        std::uint64_t step;
    };
    std::vector<Event> events;

    void onTriggerEnter(SceneObject& o) override { add(0, o); }
    void onTriggerStay(SceneObject& o) override { add(1, o); }
    void onTriggerExit(SceneObject& o) override { add(2, o); }
    // An empty name counts the phase for whichever object caused it; count(0, "Ramp") counts just
    // the entries made by Ramp.
    int count(int phase, const std::string& other = "") const {
        int n = 0;
        for (auto& e : events) n += e.phase == phase && (other.empty() || e.other == other);
        return n;
    }

private:
    void add(int phase, SceneObject& o) {
        events.push_back({phase, o.name(), engineOf(*this).system<PhysicsWorld>().steps()});
    }
};

inline const Registry& physicsRegistry() {
    // Built on first use and then shared by the tests of the program, which get it as const.
    static const Registry r = [] {
        Registry reg;
        registerGame(reg);
        reg.component<TriggerProbe>();
        return reg;
    }();
    return r;
}

inline json vec(const Vec3& v) { return json::array({v.x, v.y, v.z}); }

inline json object(const std::string& name, const Vec3& pos, json components = json::array(),
                   json children = json::array(), const std::string& tag = "") {
    json o = {{"name", name}, {"position", vec(pos)}, {"components", components}};
    // Empty children and tags are left out, so the loader sees the same text as for an object that
    // has none.
    if (!children.empty()) o["children"] = children;
    if (!tag.empty()) o["tag"] = tag;
    return o;
}

inline json box(const Vec3& size, const Vec3& center = {}, bool trigger = false) {
    return {{"type", "CollisionBox"}, {"size", vec(size)}, {"center", vec(center)}, {"trigger", trigger}};
}

inline json body(double mass, bool kinematic = false) {
    return {{"type", "PhysicsBody"}, {"mass", mass}, {"kinematic", kinematic}};
}

inline json probe() { return {{"type", "TriggerProbe"}}; }

// A flat static floor whose top is at y = 0.
inline json ground(double size = 800) { return object("Ground", {0, -0.5, 0}, {box({size, 1, size})}); }

// A vehicle with its preset's chassis box, origin on the ground, facing +z.
inline json vehicle(const std::string& name, const std::string& preset, const Vec3& pos,
                    const std::string& tag = "Player", json extra = json::array()) {
    // A preset other than "truck" gets the car's mass and box.
    bool truck = preset == "truck";
    // Tests change components by index, so this order is part of the contract; extras are appended
    // after it.
    json comps = {body(truck ? 4000 : 1200),
                  {{"type", "VehicleController"}, {"preset", preset}},
                  truck ? box({2.5, 2.4, 7.6}, {0, 1.8, 0}) : box({1.8, 1.1, 4.2}, {0, 0.9, 0})};
    for (auto& c : extra) comps.push_back(c);
    return object(name, pos, comps, json::array(), tag);
}

inline void load(Engine& e, const std::vector<json>& objects) {
    SceneManager::of(e).loadSceneText(json{{"objects", objects}}.dump(), "physics-test");
}

template <class T>
T& component(Engine& e, const std::string& path) {
    SceneObject* o = e.find(path);
    // The result is a reference, so a missing object or component has to throw here.
    if (!o) throw std::runtime_error("no shown object " + path);
    T* c = o->get<T>();
    if (!c) throw std::runtime_error(path + " has no such component");
    return *c;
}

inline void drive(Engine& e, double throttle, double steer = 0, double brake = 0) {
    // The input takes brake before steer, the reverse of this function's own parameters.
    VehicleInput::of(e).set({throttle, brake, steer});
}

}  // namespace qv::test
