// The engine: objects, the frame, hooks, finds, destruction, inputs and trigger dispatch.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "core/Clock.h"
#include "core/InputEvent.h"
#include "core/Log.h"
#include "core/SceneObject.h"
#include "core/Scheduler.h"
#include "core/ScriptEngine.h"
#include "core/Settings.h"
#include "core/System.h"

namespace qv {

class Prefs;
class Registry;
namespace net {
class HttpClient;
}

// Which trigger hook a contact calls: the other object came in, is still inside, or has gone.
enum class TriggerPhase { enter, stay, exit };

// Where scene loads go: the scene manager (platform/scene), which reads and builds the files and hands the engine
// the objects to put in the world. It installs itself when the registry makes the engine's systems.
class SceneLoads {
public:
    virtual void requestLoad(int buildIndex) = 0;  // at the end of the frame that asked (or the next one)
    virtual void requestLoad(const std::string& name) = 0;
    virtual void loadNow(const std::string& nameOrPath) = 0;  // throws on a bad file
    virtual void loadFirst() = 0;                             // the first scene of the build list; throws without one

protected:
    ~SceneLoads() = default;
};

struct EngineConfig {
    std::filesystem::path dataDir;    // prefs and other saved state
    std::filesystem::path scenesDir;  // scene files and build.json; empty: no build list
    Settings settings;
    bool logToStderr = false;
    std::string logFile;
    bool waitForHttp = false;  // each frame blocks until in-flight requests finish (reproducible runs)
};

// The whole engine, for the platform, the executables and tests. Scripts see it as a ScriptEngine: each of its
// operations there is the member of the same name here.
class Engine : public ScriptEngine {
public:
    static constexpr double kFrame = 1.0 / 60.0;
    static constexpr int kMaxStepsPerFrame = 8;

    Engine(const Registry& registry, EngineConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs: reset class statics, then load the first scene of the build list (or `scene`, after `beforeLoad`: what
    // the scenes before it would have set, such as the level picked).
    void startRun();
    void startRun(const std::string& scene, const std::function<void()>& beforeLoad = {});
    void frame(double realDt = kFrame);
    void runFor(double realSeconds);
    // Runs frames until `done` holds or `maxRealSeconds` pass; answers whether `done` held.
    bool runUntil(const std::function<bool()>& done, double maxRealSeconds);
    void setBeforeFrame(std::function<void()> f) { beforeFrame_ = std::move(f); }
    // Wall seconds the last frame spent in its physics steps (for timing reports; nothing in the game reads it).
    double lastStepsWallSeconds() const { return stepsWall_; }

    // Time.
    GameClock& clock() { return clock_; }
    const GameClock& clock() const { return clock_; }
    double gameSpeed() const { return clock_.speed(); }
    void setGameSpeed(double s) { clock_.setSpeed(s); }
    double deltaTime() const { return clock_.frameTime(); }
    Scheduler& scheduler() { return *scheduler_; }

    // Scenes: loads go to the scene manager; the engine knows which scene is in the world.
    void loadScene(int buildIndex);  // applied at the end of the frame that asked (or the next one)
    void loadScene(const std::string& name);
    const std::string& activeSceneName() const { return activeName_; }
    int activeSceneIndex() const { return activeIndex_; }
    // Whether the build-list scene `buildIndex` has been loaded at any time in this run.
    bool loadedThisRun(int buildIndex) const { return loadedThisRun_.count(buildIndex) > 0; }
    std::uint64_t scenesLoaded() const { return scenesLoaded_; }  // scene loads since the engine was made
    void setSceneLoads(SceneLoads* loads) { sceneLoads_ = loads; }
    // Puts a freshly built scene in the world in place of the one there (kept objects stay), as the active scene
    // `name` (build index `index`, -1 outside the build list), and runs its hooks.
    void replaceScene(std::vector<std::unique_ptr<SceneObject>> objects, const std::vector<SceneObject*>& roots,
                      const std::string& name, int index);

    // Objects.
    SceneObject& createObject(const std::string& name, SceneObject* parent = nullptr);
    void destroy(SceneObject* obj, double delaySeconds = 0);
    SceneObject* find(const std::string& nameOrPath) const;       // shown objects only
    SceneObject* findWithTag(const std::string& tag) const;       // first shown object in scene order
    Component* findComponent(const std::string& typeName) const;  // first on a shown object
    const std::vector<SceneObject*>& roots() const { return roots_; }
    void forEachObject(const std::function<void(SceneObject&)>& f) const;
    std::size_t objectCount() const { return objects_.size(); }

    // Script hooks go through here: a throwing script is logged, not fatal.
    template <class F>
    void guard(Component* c, const char* hook, F&& f);
    void appPause(bool paused);  // the app pause notice (window focus, a play script); a recorded input
    // A full-screen ad of a service covers the app: the app is paused (onAppPause) and its frames stop (no physics,
    // scripts, sequences or scheduled calls; game time stands still) until it is uncovered. Real time, HTTP, the
    // services' events and scene loads go on. Not an input: the service's own doing, so a replay does it again.
    void setCovered(bool on);
    bool covered() const { return covered_; }
    // A setting changed from outside the game (a play script): a recorded input. Throws SettingsError.
    void changeSetting(const std::string& key, const nlohmann::json& value);

    // The session's inputs as typed events (a drive, a click, ...), told to a listener
    // (the recorder) with the frame each takes effect in: the coming frame for input that arrives between frames
    // or before a frame's work starts (window events, play scripts), the next frame for input given during one
    // (a script, the autopilot). The places where input enters the engine call noteInput; sources do not.
    using InputListener = std::function<void(std::uint64_t frame, const InputEvent& input)>;
    void setInputListener(InputListener f) { inputListener_ = std::move(f); }
    bool recordingInput() const { return static_cast<bool>(inputListener_); }
    void noteInput(const InputEvent& input);
    std::uint64_t inputFrame() const { return clock_.frameCount() + (frameBody_ ? 1 : 0); }
    void dispatchTrigger(SceneObject& self, SceneObject& other, TriggerPhase phase);

    // Services.
    Log& log() { return log_; }
    Settings& settings() { return config_.settings; }
    const Settings& settings() const { return config_.settings; }
    Prefs& prefs();
    net::HttpClient& http();
    const Registry& registry() const { return registry_; }
    const EngineConfig& config() const { return config_; }
    double masterVolume() const { return masterVolume_; }
    void setMasterVolume(double v) { masterVolume_ = v; }

    template <class T>
    T& system() {
        auto it = systems_.find(typeid(T));
        if (it == systems_.end()) {
            auto s = std::make_unique<T>(*this);
            T& ref = *s;
            systemOrder_.push_back(s.get());
            systems_.emplace(typeid(T), std::move(s));
            return ref;
        }
        return static_cast<T&>(*it->second);
    }
    template <class T>
    T* findSystem() const {
        auto it = systems_.find(typeid(T));
        return it == systems_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    friend class SceneObject;
    friend class Component;
    friend class SceneLoader;
    SceneLoads& sceneLoads();
    void maskSecrets(std::string& text) const;  // each secret setting's value in `text` replaced by its name
    std::vector<std::string> secretKeys_;
    void unloadScene();
    void destroyNow(SceneObject* obj);
    void flushDestroyed();
    // Destruction asked for while the engine walks objects outside a frame (a load, an unload, hooks run by
    // showing or adding) waits until the outermost walk is done; inside a frame it waits for the frame's end.
    struct DestroyHold {
        explicit DestroyHold(Engine& e) : engine(e) { ++engine.destroyHolds_; }
        ~DestroyHold() {
            if (--engine.destroyHolds_ == 0 && !engine.inFrame_) engine.flushDestroyed();
        }
        DestroyHold(const DestroyHold&) = delete;
        DestroyHold& operator=(const DestroyHold&) = delete;
        Engine& engine;
    };
    void queueStart(Component* c);
    void registerComponent(Component* c);
    void relist(Component* c);  // puts c into live_ or takes it out, as its state now says
    void runStarts();
    void runFrames();
    void tellAppPause(bool paused);
    void coveredFrame(double realDt);
    void pollHttp();
    void collectGarbage();

    const Registry& registry_;
    EngineConfig config_;
    Log log_;
    GameClock clock_;
    std::unique_ptr<Scheduler> scheduler_;
    std::unique_ptr<Prefs> prefs_;
    std::unique_ptr<net::HttpClient> http_;
    std::unordered_map<std::type_index, std::unique_ptr<System>> systems_;
    std::vector<System*> systemOrder_;

    SceneLoads* sceneLoads_ = nullptr;
    std::string activeName_;
    int activeIndex_ = -1;
    std::set<int> loadedThisRun_;
    std::uint64_t scenesLoaded_ = 0;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<SceneObject*> roots_;
    std::vector<Component*> frameList_;  // every component, creation order; null when destroyed
    // The components the frame calls: started, enabled, on a shown object and with a frame hook, in creation order.
    // Kept up to date as they change, so hidden level content costs the frame nothing.
    std::vector<Component*> live_;
    std::uint64_t liveEdits_ = 0;  // counts changes to live_, so a walk of it knows when to find its place again
    std::vector<Ref<Component>> startQueue_;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::size_t frameHoles_ = 0, objectHoles_ = 0;  // destroyed entries not yet compacted away
    int destroyHolds_ = 0;
    bool inFrame_ = false;
    bool frameBody_ = false;  // past the frame's before-frame hook: input given now takes effect next frame
    bool covered_ = false;    // a service's full-screen ad is over the app
    InputListener inputListener_;
    double accumulator_ = 0;
    double masterVolume_ = 1.0;
    double stepsWall_ = 0;
    std::function<void()> beforeFrame_;
};

// The whole engine behind a component, for the platform's own components.
inline Engine& engineOf(const Component& c) { return *c.engine_; }

template <class F>
void Engine::guard(Component* c, const char* hook, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        log_.error(std::string(c ? c->typeName() : "engine") + "." + hook + " on '" +
                   (c ? c->object().path() : std::string()) + "': " + e.what());
    }
}

}  // namespace qv
