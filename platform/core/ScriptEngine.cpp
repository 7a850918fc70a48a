// The engine as the game's scripts see it.
#include "core/ScriptEngine.h"

#include "core/Engine.h"

namespace qv {

// Passes each call from the scripts on to the Engine that this object is the base part of. The
// cast is not checked at run time, so a ScriptEngine must only ever exist inside an Engine, and it
// needs the full Engine class from core/Engine.h to compile.
Engine& ScriptEngine::self() { return static_cast<Engine&>(*this); }
const Engine& ScriptEngine::self() const { return static_cast<const Engine&>(*this); }

// Nothing here is virtual: self() changes the static type, so Engine's own loadScene is picked.
// Engine must declare a member of its own for each name forwarded here; otherwise lookup would
// find this one again and the call would recurse without end.
void ScriptEngine::loadScene(int buildIndex) { self().loadScene(buildIndex); }
void ScriptEngine::loadScene(const std::string& name) { self().loadScene(name); }
const std::string& ScriptEngine::activeSceneName() const { return self().activeSceneName(); }
int ScriptEngine::activeSceneIndex() const { return self().activeSceneIndex(); }
bool ScriptEngine::loadedThisRun(int buildIndex) const { return self().loadedThisRun(buildIndex); }

double ScriptEngine::gameSpeed() const { return self().gameSpeed(); }
void ScriptEngine::setGameSpeed(double s) { self().setGameSpeed(s); }
double ScriptEngine::deltaTime() const { return self().deltaTime(); }
const GameClock& ScriptEngine::clock() const { return self().clock(); }
double ScriptEngine::masterVolume() const { return self().masterVolume(); }
void ScriptEngine::setMasterVolume(double v) { self().setMasterVolume(v); }

SceneObject* ScriptEngine::find(const std::string& nameOrPath) const { return self().find(nameOrPath); }
SceneObject* ScriptEngine::findWithTag(const std::string& tag) const { return self().findWithTag(tag); }
void ScriptEngine::destroy(SceneObject* obj, double delaySeconds) { self().destroy(obj, delaySeconds); }
void ScriptEngine::forEachObject(const std::function<void(SceneObject&)>& f) const { self().forEachObject(f); }

Log& ScriptEngine::log() { return self().log(); }
Prefs& ScriptEngine::prefs() { return self().prefs(); }
Settings& ScriptEngine::settings() { return self().settings(); }
net::HttpClient& ScriptEngine::http() { return self().http(); }

}  // namespace qv
