// Scene files as the editor reads and writes them: key order kept, one object a line, children nested below.
#pragma once
#include <string>

#include <nlohmann/json.hpp>

namespace qv {

// A scene file's text as its JSON with the keys in the order written. Throws SceneError naming `file`.
nlohmann::ordered_json readSceneText(const std::string& text, const std::string& file);

// The scene written in the layout of the repository's scene files (the level generator's): `{"objects": [`, then
// each object entry on a line of its own (its keys in order, `", "` and `": "` between them, texts ASCII with
// escapes), its children nested below it two spaces further in, and `]}`. Writing a file read with readSceneText
// gives back its bytes, so a file saved after an edit differs from the old one only in the lines of the objects
// edited.
std::string writeSceneText(const nlohmann::ordered_json& scene);

// One JSON value written as the scene files write it (`{"a": 1, "b": [1.5, 2]}`).
std::string writeSceneValue(const nlohmann::ordered_json& value);

}  // namespace qv
