// Systems: the parts of the platform that take part in the frame.
#pragma once

namespace qv {

// A part of the platform that takes part in the frame (physics, audio, services...). Made on demand per engine.
class System {
public:
    virtual ~System() = default;
    virtual void fixedStep(double /*dt*/) {}  // one physics step of game time
    virtual void afterScripts() {}            // after onFrame, before the resume step
    virtual void deliverEvents() {}           // queued platform events, on the main thread
    virtual void onSceneUnloaded() {}
    virtual void frameEnd() {}  // once the frame's destructions are done (a scene load asked for takes place)
};

}  // namespace qv
