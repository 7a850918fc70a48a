// Waits and scheduled calls in game time.
#include "core/Scheduler.h"

#include <algorithm>

#include "core/Component.h"

namespace qv {

namespace {
// Game-time waits and calls sit in a heap by due time, polled waits in a plain list. The scheduler
// owns each node: killing one only marks it dead, and runDue or clear frees it. One runDue call
// goes through the due heap nodes first, then asks each polled wait once.
constexpr double kEpsilon = 1e-9;  // game time is a sum of frame times; absorb its rounding
}

Scheduler::~Scheduler() { clear(); }

void Scheduler::clear() {
    for (auto* n : timers_) delete n;
    for (auto* n : polls_) delete n;
    timers_.clear();
    polls_.clear();
}

TimerNode* Scheduler::addWait(Sequence::Handle h, double seconds) {
    auto* n = new TimerNode;
    n->due = now_() + std::max(0.0, seconds);
    n->order = nextOrder_++;
    n->seq = h;
    timers_.push_back(n);
    std::push_heap(timers_.begin(), timers_.end(), Later{});
    return n;
}

TimerNode* Scheduler::addPoll(Sequence::Handle h, std::function<bool()> ready) {
    auto* n = new TimerNode;
    n->order = nextOrder_++;
    n->seq = h;
    n->ready = std::move(ready);
    polls_.push_back(n);
    return n;
}

TimerNode* Scheduler::addCall(Component* owner, double seconds, std::function<void()> call) {
    auto* n = new TimerNode;
    n->due = now_() + std::max(0.0, seconds);
    n->order = nextOrder_++;
    n->call = std::move(call);
    n->owner = owner;
    timers_.push_back(n);
    std::push_heap(timers_.begin(), timers_.end(), Later{});
    return n;
}

void Scheduler::fire(TimerNode* n) {
    if (n->seq) {
        auto h = n->seq;
        // Cleared before the resume: the sequence may set a new wait here or end, and its
        // destructor marks whatever pending still points to.
        h.promise().pending = nullptr;
        h.promise().running = true;
        h.resume();
    } else if (n->call) {
        // Leaves the owner's list before the call runs, since runDue deletes the node right after.
        if (n->owner)
            n->owner->calls_.erase(std::remove(n->owner->calls_.begin(), n->owner->calls_.end(), n),
                                   n->owner->calls_.end());
        n->call();
    }
}

void Scheduler::runDue() {
    const std::uint64_t stamp = nextOrder_;
    // Ten frames of 0.1 add up to 0.9999999999999999, which still fires a wait due at 1.0.
    const double now = now_() + kEpsilon;
    std::vector<TimerNode*> later;  // registered during this step: due next step at the earliest
    while (!timers_.empty() && timers_.front()->due <= now) {
        std::pop_heap(timers_.begin(), timers_.end(), Later{});
        TimerNode* n = timers_.back();
        timers_.pop_back();
        if (n->dead) {
            delete n;
            continue;
        }
        // With stamp 5, a zero wait added by a resumed sequence gets order 5 and is set aside;
        // left in the heap it would come due again in this same loop.
        if (n->order >= stamp) {
            later.push_back(n);
            continue;
        }
        fire(n);
        delete n;
    }
    for (auto* n : later) {
        timers_.push_back(n);
        std::push_heap(timers_.begin(), timers_.end(), Later{});
    }
    // Polled waits, in registration order; a resumed sequence may add new ones.
    std::vector<TimerNode*> polls;
    polls.swap(polls_);
    std::vector<TimerNode*> keep;
    for (auto* n : polls) {
        if (n->dead) {
            delete n;
            continue;
        }
        if (n->order < stamp && n->ready()) {
            fire(n);
            delete n;
        } else {
            keep.push_back(n);
        }
    }
    // Polls added meanwhile have higher orders, so they go last.
    keep.insert(keep.end(), polls_.begin(), polls_.end());
    polls_.swap(keep);
}

}  // namespace qv
