#pragma once
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace qv {

// What a simulated service will deliver and when: items come out in due-time order, ties in the order queued.
template <class T>
class TimedQueue {
public:
    void push(double due, T value) { items_.push_back({due, order_++, std::move(value)}); }
    bool empty() const { return items_.empty(); }

    // Removes and answers every item due at `now`.
    std::vector<T> takeDue(double now) {
        const double t = now + 1e-9;
        auto split = std::stable_partition(items_.begin(), items_.end(), [t](const Item& i) { return i.due > t; });
        std::vector<Item> due(std::make_move_iterator(split), std::make_move_iterator(items_.end()));
        items_.erase(split, items_.end());
        std::stable_sort(due.begin(), due.end(),
                         [](const Item& a, const Item& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
        std::vector<T> out;
        out.reserve(due.size());
        for (auto& i : due) out.push_back(std::move(i.value));
        return out;
    }

private:
    struct Item {
        double due;
        std::uint64_t order;
        T value;
    };
    std::vector<Item> items_;
    std::uint64_t order_ = 0;
};

}  // namespace qv
