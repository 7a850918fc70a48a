// The scene manager: the build list, loads asked for, shared assets.
#include "scene/SceneManager.h"

#include "core/Text.h"
#include "scene/JsonReader.h"
#include "scene/SceneLoader.h"

namespace qv {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {
    const auto& dir = engine.config().scenesDir;
    if (!dir.empty()) {
        auto assetsFile = dir / "assets.json";
        if (std::filesystem::exists(assetsFile)) assets_.loadFile(assetsFile);
        loadBuildList();
    }
    engine.setSceneLoads(this);
}

SceneManager::~SceneManager() { engine_.setSceneLoads(nullptr); }

SceneManager& SceneManager::of(Engine& engine) { return engine.system<SceneManager>(); }
Assets& Assets::of(Engine& engine) { return SceneManager::of(engine).assets(); }

// A missing build.json leaves the build list empty, while one with the wrong shape throws
// SceneError. An entry's position in the "scenes" array is its build index.
void SceneManager::loadBuildList() {
    const auto& dir = engine_.config().scenesDir;
    auto file = dir / "build.json";
    if (!std::filesystem::exists(file)) return;
    auto j = readJsonFile(file.string());
    if (!j.is_object() || !j.contains("scenes") || !j["scenes"].is_array())
        throw SceneError(file.string() + ": expected {\"scenes\": [...]}");
    for (auto& e : j["scenes"]) {
        if (!e.is_object() || !e.contains("name") || !e.contains("file") || !e["name"].is_string() ||
            !e["file"].is_string())
            throw SceneError(file.string() + ": each scene needs a \"name\" and a \"file\"");
        // Relative file names are taken from the scenes directory: "a.json" under "scenes" becomes
        // "scenes/a.json".
        build_.push_back({e["name"].get<std::string>(), dir / e["file"].get<std::string>()});
    }
}

void SceneManager::readAhead() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : build_) files.push_back(entry.file);
    if (!files.empty()) readFiles_.readAhead(engine_.config().scenesDir, files);
}

// Linear search in build order, so the first of two equal names wins; -1 means the name is not in
// the list.
int SceneManager::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < build_.size(); ++i)
        if (build_[i].name == name) return static_cast<int>(i);
    return -1;
}

// Only notes the request, which frameEnd carries out. A bad index is logged and leaves an earlier
// pending request as it was; a good one replaces it, so the last request in a frame wins.
void SceneManager::requestLoad(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(build_.size())) {
        engine_.log().error("no scene #" + std::to_string(buildIndex) + " in the build list");
        return;
    }
    pending_ = PendingLoad{buildIndex, build_[buildIndex].name};
}

void SceneManager::requestLoad(const std::string& name) {
    int i = indexOf(name);
    if (i < 0) {
        engine_.log().error("no scene '" + name + "' in the build list");
        return;
    }
    requestLoad(i);
}

// Builds the whole scene before the engine swaps it in, so a SceneError from buildScene leaves
// before replaceScene is reached.
void SceneManager::place(const nlohmann::json& scene, const std::string& file, const std::string& name, int index) {
    BuiltScene built = buildScene(engine_, scene, file);
    engine_.replaceScene(std::move(built.objects), built.roots, name, index);
}

void SceneManager::loadNow(const std::string& nameOrPath) {
    // A build-list name takes precedence; anything else is used as a path. "levels/Intro.json", if
    // not a listed name, loads as scene "Intro" with index -1.
    int i = indexOf(nameOrPath);
    std::string file = i >= 0 ? build_[i].file.string() : nameOrPath;
    std::string name = i >= 0 ? build_[i].name : std::filesystem::path(nameOrPath).stem().string();
    place(readFiles_.read(file), file, name, i);
}

void SceneManager::loadFirst() {
    if (build_.empty()) throw SceneError("no build list: cannot start a run");
    loadNow(build_.front().name);
}

void SceneManager::loadSceneText(const std::string& jsonText, const std::string& name, int index) {
    // With no file behind the text, the scene's name also stands in for the file name given to the
    // parser and the builder.
    place(parseJsonText(jsonText, name), name, name, index);
}

void SceneManager::frameEnd() {
    if (!pending_) return;
    // The request is copied and cleared before the load, so a failed load is not tried again each
    // frame and a request made during the load is kept for the next frameEnd.
    PendingLoad p = *pending_;
    pending_.reset();
    try {
        const std::string file = build_[p.index].file.string();
        // Only SceneError ends here as a log line; other exceptions pass on to the caller.
        place(readFiles_.read(file), file, p.name, p.index);
    } catch (const SceneError& e) { engine_.log().error(std::string("scene load failed: ") + e.what()); }
}

}  // namespace qv
