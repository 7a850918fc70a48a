// The scene files' own layout, written back: what the level generator writes, byte for byte.
#include "edit/SceneText.h"

#include "core/Text.h"
#include "scene/SceneLoader.h"

namespace qv {

using nlohmann::ordered_json;

ordered_json readSceneText(const std::string& text, const std::string& file) {
    // The text check runs first so that its own message reaches the user; the parse below has
    // exceptions off and reports a failure merely as a discarded value.
    if (std::string bad = jsonTextError(text); !bad.empty()) throw SceneError(file + ": " + bad);
    ordered_json j = ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) throw SceneError(file + ": not valid JSON");
    if (!j.is_object()) throw SceneError(file + ": a scene must be a JSON object");
    return j;
}

namespace {

void writeValue(const ordered_json& v, std::string& out) {
    switch (v.type()) {
        case ordered_json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto& [k, x] : v.items()) {
                if (!first) out += ", ";
                first = false;
                out += ordered_json(k).dump(-1, ' ', true);
                out += ": ";
                writeValue(x, out);
            }
            out += '}';
            return;
        }
        case ordered_json::value_t::array: {
            out += '[';
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (i) out += ", ";
                writeValue(v[i], out);
            }
            out += ']';
            return;
        }
        case ordered_json::value_t::number_float: {
            // The shortest text that reads back as the same number, with ".0" on whole numbers.
            double d = v.get<double>();
            // Negative zero compares equal to 0, so this replaces it with positive zero.
            if (d == 0) d = 0;  // no "-0.0"
            out += ordered_json(d).dump();
            return;
        }
        default: out += v.dump(-1, ' ', true); return;
    }
}

// An object entry on its line, its children each on a line of their own below it.
void writeEntry(const ordered_json& o, int indent, std::string& out) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    const ordered_json* kids = nullptr;
    ordered_json head = ordered_json::object();
    // The children are held back from the other keys so that they can be written last, on lines of
    // their own.
    for (auto& [k, v] : o.items()) {
        if (k == "children") kids = &v;
        else head[k] = v;
    }
    std::string text;
    writeValue(head, text);
    // With no children to list, the entry is one line and gets no "children" key.
    if (!kids || !kids->is_array() || kids->empty()) {
        out += pad + text;
        return;
    }
    // Takes off the closing brace so the children can go inside: {"name": "A"} continues as
    // {"name": "A", "children": [ and is closed after the last child. An empty head needs no
    // comma.
    text.pop_back();
    out += pad + text + (head.empty() ? "" : ", ") + "\"children\": [\n";
    for (std::size_t i = 0; i < kids->size(); ++i) {
        writeEntry((*kids)[i], indent + 2, out);
        out += i + 1 < kids->size() ? ",\n" : "\n";
    }
    out += pad + "]}";
}

}  // namespace

std::string writeSceneValue(const ordered_json& value) {
    std::string out;
    writeValue(value, out);
    return out;
}

std::string writeSceneText(const ordered_json& scene) {
    std::string out = "{";
    for (auto& [k, v] : scene.items()) {
        // The object list is left for the end, wherever the key stood, so each other key can
        // safely be followed by a comma.
        if (k == "objects") continue;
        out += ordered_json(k).dump(-1, ' ', true) + ": ";
        writeValue(v, out);
        out += ", ";
    }
    out += "\"objects\": [\n";
    const auto objects = scene.find("objects");
    // A missing or non-array "objects" still gives a valid scene with an empty list.
    if (objects != scene.end() && objects->is_array())
        for (std::size_t i = 0; i < objects->size(); ++i) {
            writeEntry((*objects)[i], 2, out);
            out += i + 1 < objects->size() ? ",\n" : "\n";
        }
    out += "]}\n";
    return out;
}

}  // namespace qv
