// Models: an object's shape and colour, and colour texts.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Visitor.h"

namespace qv {

class Material;

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};
// "#RRGGBB" or "#RRGGBBAA"; false (and `out` untouched) for anything else.
bool parseColour(const std::string& text, Colour& out);

// The shapes a model can take, in the renderer's order; a wedge is a ramp rising along +z, full height at its +z
// end; cylinders and capsules stand along y; a cone points down, as a marker's.
inline constexpr std::array<const char*, 7> kModelShapes{"box",   "cylinder", "wedge", "sphere",
                                                         "plane", "capsule",  "cone"};
// A shape drawn from its object's terrain collider rather than from a mesh of its own.
inline constexpr const char* kTerrainShape = "terrain";

// Checks for look fields (see TextCheck): a colour; a colour or nothing; a model's shape.
std::string checkColour(const std::string& value, Engine& engine);
std::string checkColourOrNone(const std::string& value, Engine& engine);
std::string checkShape(const std::string& value, Engine& engine);

// What an object looks like: one primitive shape in the object's own frame. Vehicles, buildings and props are
// built of several objects, each with its model. A model with a material takes the colour of the material's
// current main texture, so every object drawn with a shared material changes when its texture does.
class Model : public Component {
    QV_COMPONENT(Model)
public:
    std::string shape = "box";           // one of kModelShapes, or kTerrainShape: the ground of its object's
                                         // CollisionTerrain (size unused)
    std::vector<float> size{1, 1, 1};    // extent along x, y, z (cylinders and capsules stand along y)
    std::vector<float> offset{0, 0, 0};  // centre of the shape in the object's frame
    std::string colour = "#FFFFFF";      // used when there is no material
    float opacity = 1;                   // below 1 draws translucent (zones, hints)
    Material* material = nullptr;
    bool shadow = true;  // casts a shadow
    void visit(FieldVisitor& v) override {
        v.field("shape", shape, checkShape);
        v.field("size", size);
        v.field("offset", offset);
        v.field("colour", colour, checkColour);
        v.field("opacity", opacity);
        v.field("material", material);
        v.field("shadow", shadow);
    }
    // The colour drawn: the material's texture colour when there is a material, else `colour`.
    Colour drawColour() const;
};

}  // namespace qv
