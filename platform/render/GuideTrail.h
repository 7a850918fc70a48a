// A trail on the ground to where the player should go next, and a pointer at the screen's edge while that place is
// out of sight.
#pragma once
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Math.h"
#include "core/Ref.h"
#include "core/Visitor.h"
#include "render/Model.h"

namespace qv {

// Where to go next, as the window draws it: chevrons along `path` (the world positions of its children, in order)
// from level with `from` onwards, pointing along the way and flowing towards its end, and, while `target` is out of
// the picture, a pointer at the screen's edge turned towards it. With `from` or `target` empty nothing is drawn.
// The scripts that know where the player is headed set the three references; headless it is only data.
class GuideTrail : public Component {
    QV_COMPONENT(GuideTrail)
public:
    Ref<SceneObject> from;    // the vehicle being guided
    Ref<SceneObject> path;    // its way: the children's positions
    Ref<SceneObject> target;  // the place it leads to
    std::string colour = "#FF8C1A";
    double spacing = 4;    // metres from one chevron to the next
    double ahead = 5;      // the first chevron at least this far past the vehicle's point of the path
    double reach = 60;     // metres of trail drawn beyond that
    double stopShort = 6;  // no chevron in the last metres of the path (the zone shows itself there)
    double flow = 3;       // metres a second the chevrons move towards the end (game time)
    double width = 2.2;    // across a chevron, metres
    bool pointer = true;   // the edge pointer while `target` is out of sight

    void visit(FieldVisitor& v) override {
        v.field("from", from);
        v.field("path", path);
        v.field("target", target);
        v.field("colour", colour, checkColour);
        v.field("spacing", spacing);
        v.field("ahead", ahead);
        v.field("reach", reach);
        v.field("stopShort", stopShort);
        v.field("flow", flow);
        v.field("width", width);
        v.field("pointer", pointer);
    }

    // What is drawn this frame, in the world: each chevron's place on the path and the way it points (along the
    // path, following its slope). Empty when there is nothing to guide. `time`: game seconds, for the flow.
    struct Mark {
        Vec3 at, forward;
    };
    std::vector<Mark> marks(double time) const;
    // Whether the trail leads anywhere now (both ends set and shown).
    bool active() const;
};

}  // namespace qv
