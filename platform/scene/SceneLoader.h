// The scene loader: scene files and prefabs into objects and components.
#pragma once
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

class Component;
class Engine;
class SceneObject;

// A scene file that cannot be loaded; the message names the file, object, component and field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct BuiltScene {
    std::vector<std::unique_ptr<SceneObject>> objects;  // every object, file order
    std::vector<SceneObject*> roots;
};

// Builds a scene's objects from its JSON without putting them in the world: create every object and component,
// then set every field and resolve every reference. Throws SceneError.
BuiltScene buildScene(Engine& engine, const nlohmann::json& scene, const std::string& file);
nlohmann::json readJsonFile(const std::string& file);  // throws SceneError

// Files held in memory in place of their text on disk (an editor's unsaved level): a scene or prefab file whose full
// path is here is built from this JSON instead of being read.
class FileStandIns {
public:
    void hold(const std::string& fullPath, nlohmann::json content) { files_[fullPath] = std::move(content); }
    void drop(const std::string& fullPath) { files_.erase(fullPath); }
    const nlohmann::json* find(const std::string& fullPath) const {
        auto it = files_.find(fullPath);
        return it == files_.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, nlohmann::json> files_;
};
// The one name of a file however it is reached (links and ".." resolved), as the stand-ins and cycle checks know it.
std::string fullFilePath(const std::string& file);

// Sets one field of a live component as a component entry of `file` would set it, with the loader's checks and
// messages (naming `file`, the object, component and field). A reference resolves among the objects below
// `fileRoot` first (as the file writes them), then by scene path. Throws SceneError; a refused value may be half
// set (a checked text is checked once set), so the caller sets the old value again.
void setFieldAsLoaded(Engine& engine, Component& component, const std::string& field, const nlohmann::json& value,
                      const std::string& file, const SceneObject* fileRoot);

}  // namespace qv
