// The scene loader: scene files and prefabs into objects and components.
#pragma once
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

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

}  // namespace qv
