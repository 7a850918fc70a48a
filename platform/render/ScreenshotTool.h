#pragma once
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Ref.h"
#include "core/Visitor.h"

namespace qv {

// The developer screenshot tool: in the window, one key shows the next camera object of the list and another
// saves a PNG of the current view at the window's size times `sizeMultiplier` into "Screenshots/" under the
// working directory, named from the prefix, the camera's name and the date and time. No step of the game uses it;
// headless it is only data.
class ScreenshotTool : public Component {
    QV_COMPONENT(ScreenshotTool)
public:
    std::vector<Ref<SceneObject>> cameras;
    std::string prefix = "Quorvane";
    int sizeMultiplier = 1;

    void visit(FieldVisitor& v) override {
        v.field("cameras", cameras);
        v.field("prefix", prefix);
        v.field("sizeMultiplier", sizeMultiplier);
    }
};

}  // namespace qv
