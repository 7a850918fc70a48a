// Components: the engine hooks a script overrides, enabled flag, lifecycle.
#pragma once
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "core/ScriptEngine.h"
#include "core/Sequence.h"

namespace qv {

class FieldVisitor;

// Declares the component's type name (the name scene files and play scripts use).
#define QV_COMPONENT(Type)                                      \
public:                                                         \
    static constexpr const char* kTypeName = #Type;             \
    const char* typeName() const override { return kTypeName; } \
                                                                \
private:

class Component {
public:
    virtual ~Component();
    virtual const char* typeName() const = 0;

    // Engine hooks. The frame and trigger hooks a class leaves alone note it when first called, so the engine stops
    // calling them.
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onDisable() {}
    virtual void onStart() {}
    virtual void onFrame() { lacks_ |= kLacksFrame; }
    virtual void onTriggerEnter(SceneObject&) { lacks_ |= kLacksEnter; }
    virtual void onTriggerStay(SceneObject&) { lacks_ |= kLacksStay; }
    virtual void onTriggerExit(SceneObject&) { lacks_ |= kLacksExit; }
    virtual void onAppPause(bool) {}
    virtual void onDestroy() {}

    // Fields and public operations, declared once for the loader, play scripts and button bindings.
    virtual void visit(FieldVisitor&) {}

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isActive() const;  // enabled and its object shown in the hierarchy

    SceneObject& object() const { return *object_; }
    ScriptEngine& engine() const;  // the engine as scripts see it
    Liveness& liveness() { return alive_; }

    // The engine's own services; those of the platform's higher folders are on Script (script/Script.h).
    Log& log() const;
    Prefs& prefs() const;
    Settings& settings() const;
    net::HttpClient& http() const;

    // Starts a timed sequence; it runs at once up to its first wait.
    template <class T, class... P, class... A>
    void StartSequence(Sequence (T::*fn)(P...), A&&... args) {
        (static_cast<T*>(this)->*fn)(std::forward<A>(args)...);
    }
    // Runs a member function once after `seconds` of game time; cancelled when this component is destroyed.
    template <class T>
    void Schedule(void (T::*fn)(), double seconds) {
        T* self = static_cast<T*>(this);
        scheduleCall(seconds, [self, fn] { (self->*fn)(); });
    }
    // Runs `f` as a hook of this component: a throw is logged naming it, as for the engine's own hooks.
    void asHook(const char* hook, const std::function<void()>& f);
    void endSequences();  // ends every timed sequence of this component
    std::size_t runningSequences() const { return sequences_.size(); }

private:
    friend class Engine;
    friend Engine& engineOf(const Component&);
    friend class Registry;
    friend class SceneLoader;
    friend class SceneObject;
    friend struct Sequence::promise_type;
    friend class Scheduler;
    void scheduleCall(double seconds, std::function<void()> call);
    void cancelCalls();

    SceneObject* object_ = nullptr;
    Engine* engine_ = nullptr;
    static constexpr unsigned char kLacksFrame = 1, kLacksEnter = 2, kLacksStay = 4, kLacksExit = 8;
    unsigned char lacks_ = 0;  // hooks found not overridden
    // The hooks class T leaves to Component, known from its type when it is made by type (a component never called,
    // hidden or disabled, is then still known).
    template <class T>
    void noteHooksOf() {
        if constexpr (std::is_same_v<decltype(&T::onFrame), void (Component::*)()>) lacks_ |= kLacksFrame;
        if constexpr (std::is_same_v<decltype(&T::onTriggerEnter), void (Component::*)(SceneObject&)>)
            lacks_ |= kLacksEnter;
        if constexpr (std::is_same_v<decltype(&T::onTriggerStay), void (Component::*)(SceneObject&)>)
            lacks_ |= kLacksStay;
        if constexpr (std::is_same_v<decltype(&T::onTriggerExit), void (Component::*)(SceneObject&)>)
            lacks_ |= kLacksExit;
    }
    bool enabled_ = true;
    bool created_ = false;         // onCreate has run
    bool enabledHookRan_ = false;  // onEnable ran without a matching onDisable
    bool started_ = false;
    bool listed_ = false;  // in the engine's list of components the frame calls
    std::size_t frameIndex_ = static_cast<std::size_t>(-1);
    Liveness alive_;
    std::vector<Sequence::Handle> sequences_;
    std::vector<struct TimerNode*> calls_;
};

}  // namespace qv
