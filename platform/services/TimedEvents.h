// What a simulated service has promised to happen, in real time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Clock.h"

namespace qv {

// What a simulated service has promised to happen, in real time. The service drains it between frames, on the
// main thread.
class TimedEvents {
public:
    explicit TimedEvents(const GameClock& clock) : clock_(clock) {}
    void after(double seconds, std::function<void()> fire);
    // Runs what is due, in due-time then queue order; what they queue in turn waits for the next call.
    void deliverDue();
    bool empty() const { return queue_.empty(); }

private:
    struct Pending {
        double due;  // real seconds
        std::uint64_t order;
        std::function<void()> fire;
    };
    const GameClock& clock_;
    std::vector<Pending> queue_;
    std::uint64_t order_ = 0;
};

// Setting check for a span of seconds.
std::string notNegativeSeconds(const nlohmann::json& v);

}  // namespace qv
