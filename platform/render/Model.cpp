// Models: an object's shape and colour, and colour texts.
#include "render/Model.h"

#include <cctype>

#include "scene/Assets.h"

namespace qv {

// Reads colour texts into numbers between 0 and 1, checks the look fields and works out the colour
// a model is drawn in. A check returns an empty string for a value it accepts, else a phrase for
// what the field takes, which the scene loader puts after "is not". drawColour parses the colour
// text anew on each call, and only for a model without a material.
bool parseColour(const std::string& text, Colour& out) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 1, k = 0; i < text.size(); i += 2, ++k) {
        int v = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(text[j])));
            if (ch >= '0' && ch <= '9') v = v * 16 + (ch - '0');
            else if (ch >= 'a' && ch <= 'f') v = v * 16 + (ch - 'a' + 10);
            else return false;
        }
        // Two hex digits give 0 to 255, so "80" becomes 128 / 255, about 0.502.
        c[k] = static_cast<float>(v) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

std::string checkColour(const std::string& value, Engine&) {
    Colour c;
    return parseColour(value, c) ? "" : "a colour (#RRGGBB or #RRGGBBAA)";
}

std::string checkColourOrNone(const std::string& value, Engine& engine) {
    if (value.empty()) return "";
    std::string takes = checkColour(value, engine);
    return takes.empty() ? "" : takes + " or empty";
}

std::string checkShape(const std::string& value, Engine&) {
    std::string names;
    for (const char* s : kModelShapes) {
        if (value == s) return "";
        names += std::string(s) + ", ";
    }
    return value == kTerrainShape ? "" : "a shape (" + names + kTerrainShape + ")";
}

Colour Model::drawColour() const {
    Colour c;
    if (material) {
        const auto& src = material->mainTexture ? material->mainTexture->color : material->color;
        c = {src[0], src[1], src[2], src[3]};
    } else {
        // A text that does not parse leaves `c` as it began, opaque white.
        parseColour(colour, c);
    }
    // Opacity scales the colour's own alpha: "#FF8C1A80" at opacity 0.5 is drawn at about 0.25.
    c.a *= opacity;
    return c;
}

}  // namespace qv
