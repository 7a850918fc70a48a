// Waits and scheduled calls in game time.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/Sequence.h"

namespace qv {

class Component;

struct TimerNode {
    double due = 0;               // game time; ignored for polled waits
    std::uint64_t order = 0;      // registration order, breaks ties and keeps "later frame" rule
    Sequence::Handle seq;         // a waiting sequence, or
    std::function<void()> call;   // a scheduled call
    std::function<bool()> ready;  // polled wait (e.g. an HTTP request)
    Component* owner = nullptr;
    bool dead = false;
};

// Waits and scheduled calls in game time. A wait or call registered during a resume step is due in a later step.
class Scheduler {
public:
    explicit Scheduler(std::function<double()> now) : now_(std::move(now)) {}
    ~Scheduler();

    TimerNode* addWait(Sequence::Handle h, double seconds);
    TimerNode* addPoll(Sequence::Handle h, std::function<bool()> ready);
    TimerNode* addCall(Component* owner, double seconds, std::function<void()> call);
    void kill(TimerNode* n) {
        if (n) n->dead = true;
    }

    // Resumes due sequences and runs due calls, in due-time then registration order, then polled waits.
    void runDue();
    std::size_t pending() const { return timers_.size() + polls_.size(); }
    void clear();

private:
    struct Later {
        bool operator()(const TimerNode* a, const TimerNode* b) const {
            return a->due != b->due ? a->due > b->due : a->order > b->order;
        }
    };
    void fire(TimerNode* n);
    std::function<double()> now_;
    std::vector<TimerNode*> timers_;  // min-heap by (due, order)
    std::vector<TimerNode*> polls_;
    std::uint64_t nextOrder_ = 0;
};

}  // namespace qv
