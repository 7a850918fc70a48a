// Components: the engine hooks a script overrides, enabled flag, lifecycle.
#include "core/Component.h"

#include "core/Engine.h"
#include "core/SceneObject.h"

namespace qv {

// Ties a component's hooks, sequences and scheduled calls to its lifetime. setEnabled updates the
// frame's list, then pairs onEnable with onDisable through enabledHookRan_, while destruction ends
// the sequences and marks pending calls dead.
Component::~Component() {
    endSequences();
    for (auto& h : sequences_) h.promise().owner = nullptr;  // still running: they end at their next wait
    sequences_.clear();
    cancelCalls();
}

void Component::endSequences() {
    // A copy, because destroying a handle edits sequences_ during the walk.
    auto list = sequences_;
    for (auto h : list) {
        auto& p = h.promise();
        if (p.running) {
            // A sequence whose own code is on the stack, such as one calling endSequences, cannot
            // be destroyed here, so it is only flagged.
            p.cancelled = true;
        } else {
            h.destroy();  // its promise removes it from the list
        }
    }
}

void Component::scheduleCall(double seconds, std::function<void()> call) {
    calls_.push_back(engine_->scheduler().addCall(this, seconds, [this, call = std::move(call)] {
        engine_->guard(this, "scheduled call", call);
    }));
}

void Component::cancelCalls() {
    for (auto* n : calls_) n->dead = true;
    calls_.clear();
}

bool Component::isActive() const { return enabled_ && object_ && object_->shownInHierarchy(); }

void Component::setEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Comes before the return below, so live_ follows the flag even when no hook is due.
    if (engine_) engine_->relist(this);
    if (!object_ || !object_->shownInHierarchy() || !created_) return;
    if (on) {
        if (!enabledHookRan_) {
            enabledHookRan_ = true;
            engine_->guard(this, "onEnable", [this] { onEnable(); });
        }
        // Only queued: runStarts checks again that the component is active, since onEnable may
        // have disabled it.
        if (!started_) engine_->queueStart(this);
    } else if (enabledHookRan_) {
        enabledHookRan_ = false;
        engine_->guard(this, "onDisable", [this] { onDisable(); });
    }
}

ScriptEngine& Component::engine() const { return *engine_; }

void Component::asHook(const char* hook, const std::function<void()>& f) { engine_->guard(this, hook, f); }

Log& Component::log() const { return engine_->log(); }
Prefs& Component::prefs() const { return engine_->prefs(); }
Settings& Component::settings() const { return engine_->settings(); }
net::HttpClient& Component::http() const { return engine_->http(); }

}  // namespace qv
