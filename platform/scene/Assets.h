// Assets: textures, materials and clips named in assets.json.
#pragma once
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

class Engine;

// A generated texture: one solid colour is all the game needs to tell the truck's colours apart.
class Texture {
public:
    std::string name;
    std::array<float, 4> color{1, 1, 1, 1};
};

class Material {
public:
    std::string name;
    Texture* mainTexture = nullptr;
    std::array<float, 4> color{1, 1, 1, 1};
};

// A synthesised sound: kind ("horn", "tone", "noise"), length and pitch.
class AudioClip {
public:
    std::string name;
    std::string synth = "tone";
    double seconds = 0.5;
    double pitch = 440;
};

// Assets are loaded once per run and shared by every scene that names them, so a change to a material lasts
// across scene loads.
class Assets {
public:
    static Assets& of(Engine& engine);  // the engine's, held by its scene manager

    // Adds the assets of one JSON description ({"textures":{...},"materials":{...},"clips":{...}}).
    // Names already known keep their first definition. Throws std::runtime_error on a bad description.
    void add(const nlohmann::json& description, const std::string& where);
    void loadFile(const std::filesystem::path& file);

    Texture* texture(const std::string& name) const;
    Material* material(const std::string& name) const;
    AudioClip* clip(const std::string& name) const;

private:
    std::map<std::string, std::unique_ptr<Texture>> textures_;
    std::map<std::string, std::unique_ptr<Material>> materials_;
    std::map<std::string, std::unique_ptr<AudioClip>> clips_;
};

}  // namespace qv
