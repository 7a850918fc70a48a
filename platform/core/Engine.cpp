// The engine: objects, the frame, hooks, finds, destruction, inputs and trigger dispatch.
#include "core/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/Registry.h"
#include "net/Http.h"
#include "prefs/Prefs.h"

namespace qv {

// Owns the world's objects and drives them through frames and scene changes. A normal frame runs
// physics steps, starts, frame hooks, HTTP, due timers and system events, then frees what was
// destroyed and advances the clock. Components sit in frameList_ at their frameIndex_, and live_
// is the subset the frame calls, sorted by that index. Hooks may create, hide or destroy objects
// while a walk is under way, so walks go by index or by Ref, and destruction is queued while a
// frame or a DestroyHold is open.
Engine::Engine(const Registry& registry, EngineConfig config) : registry_(registry), config_(std::move(config)) {
    log_.setClock([this] { return clock_.realTime(); });
    // A key's value never reaches a log line, whatever a server echoes: the line names the key instead.
    for (const std::string& key : config_.settings.keys())
        if (Settings::isSecret(key) && config_.settings.get(key).is_string()) secretKeys_.push_back(key);
    log_.setMask([this](std::string& text) { maskSecrets(text); });
    log_.toStderr(config_.logToStderr);
    if (!config_.logFile.empty() && !log_.toFile(config_.logFile))
        throw std::runtime_error("cannot write the log file " + config_.logFile);
    scheduler_ = std::make_unique<Scheduler>([this] { return clock_.time(); });
    registry_.makeSystems(*this);
}

Engine::~Engine() {
    // Objects first: their sequences and calls reference the scheduler and services.
    for (auto& o : objects_)
        if (o) o->alive_.kill();
    for (auto& o : objects_)
        if (o)
            for (auto& c : o->components_) c->alive_.kill();
    objects_.clear();
    // Left until the objects are gone: each dying component's cancelCalls still writes to its
    // timer nodes.
    scheduler_->clear();
    systems_.clear();
}

void Engine::maskSecrets(std::string& text) const {
    std::vector<std::pair<std::string, const std::string*>> values;  // longest first, so none is cut by a shorter
    for (const std::string& key : secretKeys_) {
        // Read at each call, so a value replaced through changeSetting is masked by its current
        // text.
        std::string v = config_.settings.getString(key);
        if (!v.empty()) values.emplace_back(std::move(v), &key);
    }
    std::sort(values.begin(), values.end(), [](auto& a, auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [value, key] : values)
        for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at + key->size()))
            text.replace(at, value.size(), *key);
}

Prefs& Engine::prefs() {
    if (!prefs_) {
        prefs_ = std::make_unique<Prefs>(config_.dataDir, [this](const std::string& m) { log_.error(m); });
    }
    return *prefs_;
}

net::HttpClient& Engine::http() {
    if (!http_) {
        // These settings are read once, at first use; changing them later does not reach the
        // client already made.
        net::HttpOptions o;
        o.caFile = config_.settings.getString("ca_file");
        o.maxBody = static_cast<std::size_t>(config_.settings.getInt("http_max_body"));
        o.connectTimeoutMs = static_cast<long>(config_.settings.getInt("http_connect_timeout_ms"));
        o.totalTimeoutMs = static_cast<long>(config_.settings.getInt("http_timeout_ms"));
        http_ = std::make_unique<net::HttpClient>(o);
    }
    return *http_;
}

// ---- runs and frames ----

void Engine::startRun() {
    registry_.runStartHooks();
    loadedThisRun_.clear();
    prefs();  // open (and if need be repair) the saved state before any script runs
    sceneLoads().loadFirst();
}

void Engine::startRun(const std::string& scene, const std::function<void()>& beforeLoad) {
    registry_.runStartHooks();
    loadedThisRun_.clear();
    prefs();
    // Runs with the saved state open and no scene of this run loaded yet, so what it sets is there
    // for the scene's first hooks.
    if (beforeLoad) beforeLoad();
    sceneLoads().loadNow(scene);
}

void Engine::frame(double realDt) {
    inFrame_ = true;
    if (beforeFrame_) beforeFrame_();
    // From here inputFrame() answers one more than the frame count: input given by a hook in frame
    // 100 is stamped 101, while input from beforeFrame_ is still stamped 100.
    frameBody_ = true;
    if (covered_) {
        coveredFrame(realDt);
        return;
    }
    clock_.beginFrame(realDt);

    // Fixed physics steps out of the game time this frame holds.
    accumulator_ += clock_.frameTime();
    int steps = 0;
    const auto stepsStart = std::chrono::steady_clock::now();
    // A 0.05 s frame at speed 1 holds three steps; at speed 0.5 a frame of kFrame adds half a
    // step, so one runs every second frame. The 1e-9 keeps rounding in the accumulator from
    // costing a step that is due.
    while (accumulator_ + 1e-9 >= kFrame && steps < kMaxStepsPerFrame) {
        // Walked by index because a call may make a system through system<T>(), which appends to
        // systemOrder_ and would invalidate an iterator.
        for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->fixedStep(kFrame);
        accumulator_ -= kFrame;
        ++steps;
    }
    // Drops the backlog after a long frame. Of the 30 steps in 0.5 s, 8 run and 22 are left, cut
    // here to one, so later frames do not keep running the maximum to catch up.
    if (steps == kMaxStepsPerFrame) accumulator_ = std::min(accumulator_, kFrame);
    stepsWall_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepsStart).count();

    runStarts();
    runFrames();
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->afterScripts();

    pollHttp();
    // The clock still reads the frame's start, as it did for the scripts; endFrame moves it on
    // last.
    scheduler_->runDue();
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->deliverEvents();
    // Objects that hooks, timers or events passed to destroy stay allocated until this point, so
    // code running earlier in the frame can finish with its pointers.
    flushDestroyed();
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->frameEnd();
    collectGarbage();
    clock_.endFrame();
    frameBody_ = false;
    inFrame_ = false;
}

void Engine::pollHttp() {
    if (!http_) return;
    http_->poll();
    if (!config_.waitForHttp) return;
    // The count is read again on each pass, so a request started while poll handles a response is
    // waited for as well.
    while (http_->inFlight() > 0) {
        http_->waitForActivity(50);
        http_->poll();
    }
}

// Under a full-screen ad only what the app does not own goes on: real time, requests, the services' events (the ad's
// own close among them) and a scene load they ask for.
void Engine::coveredFrame(double realDt) {
    // The accumulator, start queue and scheduler are left untouched, so the game goes on from the
    // same state once uncovered.
    clock_.beginFrame(realDt, true);
    pollHttp();
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->deliverEvents();
    flushDestroyed();
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->frameEnd();
    clock_.endFrame();
    frameBody_ = false;
    inFrame_ = false;
}

void Engine::runFor(double realSeconds) {
    // Rounds to whole frames: 1 s gives 60, 0.02 s gives 1, and less than half a frame gives none.
    long frames = std::lround(realSeconds / kFrame);
    for (long i = 0; i < frames; ++i) frame();
}

bool Engine::runUntil(const std::function<bool()>& done, double maxRealSeconds) {
    long frames = std::lround(maxRealSeconds / kFrame);
    for (long i = 0; i < frames; ++i) {
        // Tested before each frame, so a condition that already holds costs no frame; the test
        // after the loop covers the last one.
        if (done()) return true;
        frame();
    }
    return done();
}

void Engine::queueStart(Component* c) { startQueue_.emplace_back(c); }

void Engine::registerComponent(Component* c) {
    c->frameIndex_ = frameList_.size();
    frameList_.push_back(c);
}

void Engine::relist(Component* c) {
    // The slot comparison fails once destroyNow has nulled the entry, which is how a destroyed
    // component leaves live_.
    const bool want = c->started_ && !(c->lacks_ & Component::kLacksFrame) && c->isActive() &&
                      c->frameIndex_ < frameList_.size() && frameList_[c->frameIndex_] == c;
    if (want == c->listed_) return;
    c->listed_ = want;
    ++liveEdits_;
    // Indices are unique and live_ is sorted by them, so this finds the insertion place, or the
    // component itself when it is to be removed.
    auto at = std::lower_bound(live_.begin(), live_.end(), c->frameIndex_,
                               [](const Component* x, std::size_t i) { return x->frameIndex_ < i; });
    if (want) live_.insert(at, c);
    else live_.erase(at);
}

void Engine::runStarts() {
    if (startQueue_.empty()) return;
    std::vector<Ref<Component>> due;
    // Swapped out first, so a start queued by an onStart waits for the next frame instead of
    // growing the list being walked.
    due.swap(startQueue_);
    for (auto& r : due) {
        Component* c = r.get();
        // An inactive component loses its place in the queue; setEnabled queues it again, since
        // started_ is still false.
        if (!c || c->started_ || !c->isActive()) continue;
        // Set before the hook, so a second queue entry for the same component is passed over, and
        // relist can admit it to this frame's onFrame walk.
        c->started_ = true;
        relist(c);
        guard(c, "onStart", [c] { c->onStart(); });
    }
}

void Engine::runFrames() {
    // In creation order, each one's state read as the walk reaches it: what an earlier hook hides is not called, what
    // it shows again is. Components made during the walk wait for the next frame.
    const std::size_t made = frameList_.size();
    std::size_t i = 0;
    while (i < live_.size()) {
        Component* c = live_[i];
        const std::size_t at = c->frameIndex_;
        if (at >= made) break;
        const std::uint64_t edits = liveEdits_;
        guard(c, "onFrame", [c] { c->onFrame(); });
        if (c->lacks_ & Component::kLacksFrame) relist(c);  // its class has no frame hook after all
        if (liveEdits_ == edits) {
            ++i;
        } else {
            // Finds its place by creation index, not position. If live_ holds 3, 7, 9 and the hook
            // of 7 hides 3, the list becomes 7, 9; a plain increment from position 1 would skip 9,
            // while this search gives position 1 again.
            i = static_cast<std::size_t>(
                std::upper_bound(live_.begin(), live_.end(), at,
                                 [](std::size_t x, const Component* y) { return x < y->frameIndex_; }) -
                live_.begin());
        }
    }
}

void Engine::appPause(bool paused) {
    noteInput({InputEvent::Pause{paused}});
    tellAppPause(paused);
}

void Engine::setCovered(bool on) {
    if (on == covered_) return;
    covered_ = on;
    tellAppPause(on);
}

void Engine::tellAppPause(bool paused) {
    // Outside a frame, an object destroyed by one of these hooks is kept until the whole walk is
    // done.
    DestroyHold hold(*this);
    for (std::size_t i = 0; i < frameList_.size(); ++i) {
        Component* c = frameList_[i];
        if (c && c->isActive()) guard(c, "onAppPause", [c, paused] { c->onAppPause(paused); });
    }
}

void Engine::changeSetting(const std::string& key, const nlohmann::json& value) {
    // Comes first, so a setting that is refused throws before any input is recorded.
    config_.settings.set(key, value);
    noteInput({InputEvent::Set{key, value}});
}

void Engine::noteInput(const InputEvent& input) {
    if (inputListener_) inputListener_(inputFrame(), input);
}

void Engine::dispatchTrigger(SceneObject& self, SceneObject& other, TriggerPhase phase) {
    const unsigned char lack = phase == TriggerPhase::enter  ? Component::kLacksEnter
                               : phase == TriggerPhase::stay ? Component::kLacksStay
                                                             : Component::kLacksExit;
    if (self.componentsLack_ & lack) return;  // none of its components has this hook
    unsigned char all = 0xff;
    for (std::size_t i = 0; i < self.components_.size(); ++i) {
        Component* c = self.components_[i].get();
        if (!(c->lacks_ & lack) && c->isActive()) {
            switch (phase) {
                case TriggerPhase::enter: guard(c, "onTriggerEnter", [&] { c->onTriggerEnter(other); }); break;
                case TriggerPhase::stay: guard(c, "onTriggerStay", [&] { c->onTriggerStay(other); }); break;
                case TriggerPhase::exit: guard(c, "onTriggerExit", [&] { c->onTriggerExit(other); }); break;
            }
        }
        all &= c->lacks_;  // read after the call: a hook left alone has just said so
    }
    // A bit survives only if each component lacks that hook: masks 6 (enter and stay) and 4 (stay)
    // leave 4, so later stay contacts return at once while enter contacts still walk the
    // components.
    self.componentsLack_ = all;
}

// ---- scenes ----

SceneLoads& Engine::sceneLoads() {
    if (!sceneLoads_) throw std::logic_error("no scene manager: the registry makes it with the engine");
    return *sceneLoads_;
}

void Engine::loadScene(int buildIndex) { sceneLoads().requestLoad(buildIndex); }
void Engine::loadScene(const std::string& name) { sceneLoads().requestLoad(name); }

void Engine::unloadScene() {
    // Copied as Refs, because destroyNow edits roots_ and a hook it runs may bring about the end
    // of other roots.
    std::vector<Ref<SceneObject>> roots(roots_.begin(), roots_.end());
    for (auto& r : roots)
        if (SceneObject* o = r.get(); o && !o->keep_) destroyNow(o);
    // Drops requests whose object went with the scene; those for kept objects stay queued.
    destroyQueue_.erase(std::remove_if(destroyQueue_.begin(), destroyQueue_.end(),
                                       [](const Ref<SceneObject>& o) { return !o; }),
                        destroyQueue_.end());
    for (std::size_t i = 0; i < systemOrder_.size(); ++i) systemOrder_[i]->onSceneUnloaded();
}

void Engine::replaceScene(std::vector<std::unique_ptr<SceneObject>> objects, const std::vector<SceneObject*>& roots,
                          const std::string& name, int index) {
    {
        DestroyHold hold(*this);
        unloadScene();
        activeName_ = name;
        activeIndex_ = index;
        for (auto& o : objects) {
            o->inWorld_ = true;
            o->worldIndex_ = objects_.size();
            for (auto& c : o->components_) registerComponent(c.get());
            objects_.push_back(std::move(o));
        }
        for (auto* r : roots) roots_.push_back(r);
        loadedThisRun_.insert(activeIndex_);
        ++scenesLoaded_;
        log_.engine("scene loaded: " + activeName_ + " #" + std::to_string(activeIndex_));
        // Hooks start only once every object is registered and the scene's name and index are set,
        // so the first hook already sees the new scene as the active one.
        for (auto* r : roots)
            if (r->alive_.alive()) r->refreshActive(true);
    }
    // Inside a frame the hold's end does not flush, hence the explicit call.
    flushDestroyed();  // what the new scene's hooks destroyed goes with this frame
}

// ---- objects ----

SceneObject& Engine::createObject(const std::string& name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(*this, name);
    SceneObject* o = obj.get();
    o->inWorld_ = true;
    o->worldIndex_ = objects_.size();
    objects_.push_back(std::move(obj));
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
        o->refreshActive(parent->activeInHierarchy_);
    } else {
        roots_.push_back(o);
        o->refreshActive(true);
    }
    return *o;
}

void Engine::destroy(SceneObject* obj, double delaySeconds) {
    if (!obj || !obj->alive_.alive()) return;
    if (delaySeconds > 0) {
        Ref<SceneObject> target(obj);
        // The delay is in game time. The call has no owner, so it outlives the component that
        // asked, and the Ref makes it do nothing if the object has gone by then.
        scheduler_->addCall(nullptr, delaySeconds, [this, target] {
            if (auto* o = target.get()) destroy(o);
        });
        return;
    }
    if (obj->destroyRequested_) return;
    obj->destroyRequested_ = true;
    destroyQueue_.emplace_back(obj);
    // With no frame or hold open the object is freed before this returns, so the caller's pointer
    // is then invalid.
    if (!inFrame_ && destroyHolds_ == 0) flushDestroyed();
}

void Engine::flushDestroyed() {
    // An onDestroy that destroys another object adds it to the queue this walk empties.
    ++destroyHolds_;
    while (!destroyQueue_.empty()) {
        std::vector<Ref<SceneObject>> q;
        q.swap(destroyQueue_);
        // A Ref reads null when an earlier entry of the batch, such as a parent, already took the
        // object with it.
        for (auto& o : q)
            if (auto* p = o.get()) destroyNow(p);
    }
    --destroyHolds_;
}

void Engine::destroyNow(SceneObject* obj) {
    // Leave the world first (onDisable), then onDestroy for the whole tree, then free it.
    if (obj->activeInHierarchy_) {
        obj->activeInHierarchy_ = false;
        obj->deactivate();
    }
    std::vector<SceneObject*> tree;
    std::vector<SceneObject*> stack{obj};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        tree.push_back(o);
        for (auto* k : o->children_) stack.push_back(k);
    }
    for (auto* o : tree) {
        // By index: an onDestroy may add components.
        for (std::size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->created_) guard(c, "onDestroy", [c] { c->onDestroy(); });
            // Follows onDestroy, so that sequences and calls started by that hook are ended too.
            c->endSequences();
            c->cancelCalls();
        }
    }
    if (obj->parent_) {
        auto& sib = obj->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), obj), sib.end());
        obj->forgetWorld();
        obj->parent_ = nullptr;
    } else {
        roots_.erase(std::remove(roots_.begin(), roots_.end(), obj), roots_.end());
    }
    // The whole tree is marked dead before any of it is freed, so a Ref used while one object is
    // torn down does not reach another already gone.
    for (auto* o : tree) {
        o->alive_.kill();
        for (auto& c : o->components_) {
            c->alive_.kill();
            if (c->frameIndex_ < frameList_.size() && frameList_[c->frameIndex_] == c.get()) {
                // Nulled, not erased: erasing would shift the later entries away from their
                // frameIndex_ and upset a walk in progress.
                frameList_[c->frameIndex_] = nullptr;
                ++frameHoles_;
            }
            relist(c.get());
        }
    }
    for (auto* o : tree) {
        if (o->worldIndex_ < objects_.size() && objects_[o->worldIndex_].get() == o) {
            objects_[o->worldIndex_].reset();
            ++objectHoles_;
        }
    }
}

void Engine::collectGarbage() {
    // Compact the lists once enough holes have built up.
    if (frameHoles_ > 64 && frameHoles_ * 4 > frameList_.size()) {
        std::vector<Component*> kept;
        kept.reserve(frameList_.size() - frameHoles_);
        for (auto* c : frameList_)
            if (c) {
                c->frameIndex_ = kept.size();  // the same order: live_ stays sorted
                kept.push_back(c);
            }
        frameList_.swap(kept);
        frameHoles_ = 0;
    }
    if (objectHoles_ > 64 && objectHoles_ * 4 > objects_.size()) {
        std::vector<std::unique_ptr<SceneObject>> kept;
        for (auto& o : objects_)
            if (o) {
                o->worldIndex_ = kept.size();
                kept.push_back(std::move(o));
            }
        objects_.swap(kept);
        objectHoles_ = 0;
    }
}

namespace {
// The first shown object that matches, in scene order; hidden objects' trees are left out.
template <class Match>
SceneObject* findIn(const std::vector<SceneObject*>& list, const Match& match) {
    SceneObject* found = nullptr;
    eachInTrees(list, [&](SceneObject& o) {
        if (!o.shownInHierarchy()) return Walk::skip;
        if (!match(o)) return Walk::into;
        found = &o;
        return Walk::stop;
    });
    return found;
}
}  // namespace

SceneObject* Engine::find(const std::string& nameOrPath) const {
    // A slash anywhere in the text selects matching by full path; without one, only the object's
    // own name is compared.
    if (nameOrPath.find('/') == std::string::npos)
        return findIn(roots_, [&](SceneObject& o) { return o.name() == nameOrPath; });
    return findIn(roots_, [&](SceneObject& o) { return o.path() == nameOrPath; });
}

SceneObject* Engine::findWithTag(const std::string& tag) const {
    return findIn(roots_, [&](SceneObject& o) { return o.tag() == tag; });
}

Component* Engine::findComponent(const std::string& typeName) const {
    // The order here is creation, not scene order, and a disabled component on a shown object
    // still counts.
    for (auto* c : frameList_)
        if (c && c->object().shownInHierarchy() && typeName == c->typeName()) return c;
    return nullptr;
}

void Engine::forEachObject(const std::function<void(SceneObject&)>& f) const { eachInTrees(roots_, f); }

}  // namespace qv
