// Timed sequences: member coroutines of components that wait in game time.
#include "core/Sequence.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Scheduler.h"

namespace qv {

Sequence::promise_type::promise_type(Component& self, int) : owner(&self) {
    owner->sequences_.push_back(Handle::from_promise(*this));
}

Sequence::promise_type::~promise_type() {
    if (pending) pending->dead = true;
    if (owner) {
        auto& list = owner->sequences_;
        auto me = Handle::from_promise(*this);
        list.erase(std::remove(list.begin(), list.end(), me), list.end());
    }
}

Sequence::promise_type::StartGate Sequence::promise_type::initial_suspend() noexcept {
    // A hidden object runs no sequences: one started on it ends before its first step.
    return StartGate{owner->object().shownInHierarchy()};
}

void Sequence::promise_type::StartGate::await_suspend(Handle h) noexcept {
    Component* c = h.promise().owner;
    c->engine().log().engine(std::string("sequence not started on hidden object '") + c->object().path() + "'");
    h.destroy();
}

void Sequence::promise_type::unhandled_exception() noexcept {
    if (!owner) return;
    try {
        throw;
    } catch (const std::exception& e) {
        owner->engine().log().error(std::string(owner->typeName()) + " sequence on '" + owner->object().path() +
                                    "': " + e.what());
    } catch (...) { owner->engine().log().error(std::string(owner->typeName()) + " sequence failed"); }
}

namespace {
// A sequence ended while it ran is destroyed at its next suspension instead of waiting.
bool endIfCancelled(Sequence::Handle h) {
    auto& p = h.promise();
    p.running = false;
    if (!p.cancelled) return false;
    h.destroy();
    return true;
}
}  // namespace

void WaitSeconds::await_suspend(Sequence::Handle h) {
    if (endIfCancelled(h)) return;
    auto& p = h.promise();
    p.pending = engineOf(*p.owner).scheduler().addWait(h, seconds);
}

void WaitUntil::await_suspend(Sequence::Handle h) {
    if (endIfCancelled(h)) return;
    auto& p = h.promise();
    p.pending = engineOf(*p.owner).scheduler().addPoll(h, std::move(ready));
}

}  // namespace qv
