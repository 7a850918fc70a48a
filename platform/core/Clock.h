// The clock: fixed real-time frames and game time scaled by the game speed.
#pragma once
#include <cstdint>

namespace qv {

// Real time is fixed frames; game time is real time scaled by the game speed. During a frame, time() and
// realTime() are the frame's start and frameTime() its length at the speed it began with, so the first frame runs
// at 0. The time that passes until the next frame follows the speed as the frame ends: a 0.125 s wait begun as a
// script drops the speed to 0.1 lasts 1.25 s of real time.
class GameClock {
public:
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s < 0 ? 0 : s; }
    double time() const { return time_; }          // game seconds since the run started
    double realTime() const { return realTime_; }  // simulated real seconds since the run started
    double frameTime() const { return frameDt_; }  // game time of this frame (dt x speed)
    double realFrameTime() const { return realDt_; }
    std::uint64_t frameCount() const { return frames_; }

    // A stopped frame passes real time only: game time stands still whatever the speed.
    void beginFrame(double realDt, bool stopped = false) {
        realDt_ = realDt;
        stopped_ = stopped;
        frameDt_ = stopped ? 0 : realDt * speed_;
    }
    void endFrame() {
        realTime_ += realDt_;
        if (!stopped_) time_ += realDt_ * speed_;
        ++frames_;
    }

private:
    double speed_ = 1.0;
    double time_ = 0, realTime_ = 0, frameDt_ = 0, realDt_ = 0;
    bool stopped_ = false;
    std::uint64_t frames_ = 0;
};

}  // namespace qv
