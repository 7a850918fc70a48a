// Assets: textures, materials and clips named in assets.json.
#include "scene/Assets.h"

#include "core/Files.h"
#include "core/Text.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qv {

using nlohmann::json;

namespace {

// Turns JSON descriptions into textures, clips and materials, each kept in a map under its name.
// loadFile reads and parses a file and hands the value to add, which checks an entry's keys, skips
// a known name, then fills a new object and stores it. Textures go in before materials because a
// material looks its texture up by name and keeps a plain pointer to it. The maps own the objects,
// and nothing here removes or replaces one, so those pointers hold as long as the Assets does. A
// bad entry throws, and the entries stored before it stay.
std::array<float, 4> readColor(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() < 3 || j.size() > 4)
        throw std::runtime_error(where + ": colour must be [r, g, b] or [r, g, b, a]");
    std::array<float, 4> c{1, 1, 1, 1};
    for (std::size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) throw std::runtime_error(where + ": colour values must be numbers");
        c[i] = j[i].get<float>();
    }
    return c;
}

// Throws at the first key outside `allowed`, so a misspelt field is reported instead of silently
// leaving its default.
void checkKeys(const json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    for (auto& [k, _] : j.items()) {
        bool ok = false;
        for (auto* a : allowed) ok = ok || k == a;
        if (!ok) throw std::runtime_error(where + ": unknown field '" + k + "'");
    }
}

}  // namespace

void Assets::add(const json& d, const std::string& where) {
    if (!d.is_object()) throw std::runtime_error(where + ": assets must be an object");
    checkKeys(d, {"textures", "materials", "clips"}, where);
    if (d.contains("textures")) {
        for (auto& [name, t] : d["textures"].items()) {
            std::string at = where + ": texture '" + name + "'";
            if (!t.is_object()) throw std::runtime_error(at + " must be an object");
            checkKeys(t, {"color"}, at);
            // The keys of a repeated name have been checked by now, but its values are not read.
            // Keeping the first object also keeps the pointers that materials and models hold to
            // it.
            if (textures_.count(name)) continue;
            auto tex = std::make_unique<Texture>();
            tex->name = name;
            if (t.contains("color")) tex->color = readColor(t["color"], at);
            // Stored only once filled, so a colour that throws leaves no half-made texture under
            // the name.
            textures_[name] = std::move(tex);
        }
    }
    if (d.contains("clips")) {
        for (auto& [name, c] : d["clips"].items()) {
            std::string at = where + ": clip '" + name + "'";
            if (!c.is_object()) throw std::runtime_error(at + " must be an object");
            checkKeys(c, {"synth", "seconds", "pitch"}, at);
            if (clips_.count(name)) continue;
            auto clip = std::make_unique<AudioClip>();
            clip->name = name;
            if (c.contains("synth")) {
                if (!c["synth"].is_string()) throw std::runtime_error(at + ": synth must be text");
                clip->synth = c["synth"].get<std::string>();
            }
            if (c.contains("seconds")) {
                // Zero is refused along with negative lengths; a clip that gives no length keeps
                // the default of its class.
                if (!c["seconds"].is_number() || c["seconds"].get<double>() <= 0)
                    throw std::runtime_error(at + ": seconds must be a positive number");
                clip->seconds = c["seconds"].get<double>();
            }
            if (c.contains("pitch")) {
                if (!c["pitch"].is_number()) throw std::runtime_error(at + ": pitch must be a number");
                clip->pitch = c["pitch"].get<double>();
            }
            clips_[name] = std::move(clip);
        }
    }
    if (d.contains("materials")) {
        for (auto& [name, m] : d["materials"].items()) {
            std::string at = where + ": material '" + name + "'";
            if (!m.is_object()) throw std::runtime_error(at + " must be an object");
            checkKeys(m, {"texture", "color"}, at);
            if (materials_.count(name)) continue;
            auto mat = std::make_unique<Material>();
            mat->name = name;
            if (m.contains("texture")) {
                if (!m["texture"].is_string()) throw std::runtime_error(at + ": texture must be a texture name");
                // The lookup covers every texture stored so far, so a material may name one from
                // an earlier description.
                mat->mainTexture = texture(m["texture"].get<std::string>());
                // A null texture has a meaning of its own, that the model is drawn in the
                // material's colour, so an unknown name must throw here.
                if (!mat->mainTexture)
                    throw std::runtime_error(at + ": unknown texture '" + m["texture"].get<std::string>() + "'");
            }
            if (m.contains("color")) mat->color = readColor(m["color"], at);
            materials_[name] = std::move(mat);
        }
    }
}

void Assets::loadFile(const std::filesystem::path& file) {
    const std::string text = readFileLimited(file, kMaxSceneFileBytes);
    if (std::string bad = jsonTextError(text); !bad.empty()) throw std::runtime_error(file.string() + ": " + bad);
    // With exceptions turned off, the parser returns a discarded value for bad text, which the
    // next line turns into an error naming the file.
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) throw std::runtime_error(file.string() + ": not valid JSON");
    add(j, file.string());
}

// Uses find because operator[] would add an empty entry for an unknown name. The map keeps
// ownership of what is returned, and null means no such name; material and clip work alike.
Texture* Assets::texture(const std::string& n) const {
    auto it = textures_.find(n);
    return it == textures_.end() ? nullptr : it->second.get();
}
Material* Assets::material(const std::string& n) const {
    auto it = materials_.find(n);
    return it == materials_.end() ? nullptr : it->second.get();
}
AudioClip* Assets::clip(const std::string& n) const {
    auto it = clips_.find(n);
    return it == clips_.end() ? nullptr : it->second.get();
}

}  // namespace qv
