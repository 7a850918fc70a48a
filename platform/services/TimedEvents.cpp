// What a simulated service has promised to happen, in real time.
#include "services/TimedEvents.h"

#include <algorithm>

namespace qv {

void TimedEvents::after(double seconds, std::function<void()> fire) {
    queue_.push_back({clock_.realTime() + seconds, order_++, std::move(fire)});
}

void TimedEvents::deliverDue() {
    if (queue_.empty()) return;
    const double t = clock_.realTime() + 1e-9;  // real time is a sum of frame times; absorb its rounding
    auto split = std::stable_partition(queue_.begin(), queue_.end(), [t](const Pending& p) { return p.due > t; });
    std::vector<Pending> due(std::make_move_iterator(split), std::make_move_iterator(queue_.end()));
    queue_.erase(split, queue_.end());
    std::stable_sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (auto& p : due) p.fire();
}

std::string notNegativeSeconds(const nlohmann::json& v) {
    return v.get<double>() < 0 ? std::string("may not be negative") : std::string();
}

}  // namespace qv
