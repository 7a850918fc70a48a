#pragma once
#include <cstdint>

namespace qv {

// Real time is fixed frames; game time is real time scaled by the game speed. During a frame, time() and
// realTime() are the frame's start and frameTime() its length, so the first frame runs at 0.
class GameClock {
public:
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s < 0 ? 0 : s; }
    double time() const { return time_; }              // game seconds since the run started
    double realTime() const { return realTime_; }      // simulated real seconds since the run started
    double frameTime() const { return frameDt_; }      // game time of this frame (dt x speed)
    double realFrameTime() const { return realDt_; }
    std::uint64_t frameCount() const { return frames_; }

    void beginFrame(double realDt) {
        realDt_ = realDt;
        frameDt_ = realDt * speed_;
    }
    void endFrame() {
        realTime_ += realDt_;
        time_ += frameDt_;
        ++frames_;
    }

private:
    double speed_ = 1.0;
    double time_ = 0, realTime_ = 0, frameDt_ = 0, realDt_ = 0;
    std::uint64_t frames_ = 0;
};

}  // namespace qv
