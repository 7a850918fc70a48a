// The engine as the game's scripts see it.
#pragma once
#include <functional>
#include <string>

#include "core/Clock.h"

namespace qv {

class Engine;
class SceneObject;
class Log;
class Prefs;
class Settings;
namespace net {
class HttpClient;
}

// The engine as the game's scripts see it: scene loads, game speed and volume, finding and destroying objects, the
// log, the settings, the saved state and HTTP (the other services: script/Script.h). Frames, systems, the scheduler, hooks and trigger dispatch stay inside the platform
// (core/Engine.h, which the game's folders do not include).
class ScriptEngine {
public:
    // Scenes. A load takes effect at the end of the frame that asked.
    void loadScene(int buildIndex);
    void loadScene(const std::string& name);
    const std::string& activeSceneName() const;
    int activeSceneIndex() const;
    bool loadedThisRun(int buildIndex) const;  // whether this run has loaded that scene yet

    // Game speed (the frame's game time follows it) and the master volume.
    double gameSpeed() const;
    void setGameSpeed(double s);
    double deltaTime() const;
    const GameClock& clock() const;  // game and real time
    double masterVolume() const;
    void setMasterVolume(double v);

    // Objects. Finds see shown objects only; find by tag answers the first in scene order.
    SceneObject* find(const std::string& nameOrPath) const;
    SceneObject* findWithTag(const std::string& tag) const;
    void destroy(SceneObject* obj, double delaySeconds = 0);  // at the end of the frame, or after the delay
    void forEachObject(const std::function<void(SceneObject&)>& f) const;  // every object in the world, shown or not

    // The log and the engine's own services.
    Log& log();
    Prefs& prefs();
    Settings& settings();
    net::HttpClient& http();

protected:
    ScriptEngine() = default;
    ~ScriptEngine() = default;

private:
    friend class Script;
    Engine& self();
    const Engine& self() const;
};

}  // namespace qv
