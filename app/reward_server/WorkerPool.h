// The reward stand-in server's workers, one per open connection, up to a cap.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>
#include <sys/socket.h>

namespace qv::reward {

// The server's workers: one more is started whenever a connection arrives and every worker is busy, up to
// `maxWorkers`. A connection keeps its worker while it is open (keep-alive, or an answer held by a delay),
// so a fixed pool would let a few slow or idle connections hold up every other endpoint.
class WorkerPool : public httplib::TaskQueue {
public:
    explicit WorkerPool(std::size_t maxWorkers) : max_(maxWorkers) {}
    ~WorkerPool() override = default;

    void enqueue(std::function<void()> fn) override {
        std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (free_ < jobs_.size() && threads_.size() < max_) {
            ++free_;
            threads_.emplace_back([this] { work(); });
        }
        cv_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            shutdown_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();  // no enqueue after the accept loop has ended
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [this] { return shutdown_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            auto fn = std::move(jobs_.front());
            jobs_.pop_front();
            --free_;
            lock.unlock();
            fn();
            lock.lock();
            ++free_;
        }
    }

    const std::size_t max_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t free_ = 0;  // workers started and not running a connection
    bool shutdown_ = false;
};

// The longest listen queue the system allows: a burst of connections then waits to be accepted instead of
// having its SYNs dropped and retried a second later.
inline int maxListenBacklog() {
    std::ifstream f("/proc/sys/net/core/somaxconn");
    int n = 0;
    if (f >> n && n > 0) return n;
    return SOMAXCONN;
}

}  // namespace qv::reward
