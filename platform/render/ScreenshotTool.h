// The developer screenshot tool.
#pragma once
#include <algorithm>
#include <filesystem>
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

    // The multiplier in use: below 1 the picture is saved at the window's size.
    int scale() const { return std::max(1, sizeMultiplier); }
    // Where a picture of `camera` taken at `stamp` goes in `folder`: "<prefix>_<camera>_<stamp>.png" of their
    // letters, digits, '-' and '_' (anything else becomes '_', so no name reaches another folder), with "-2", "-3"...
    // after the stamp when a picture of that second is already there.
    std::filesystem::path shotFile(const std::filesystem::path& folder, const std::string& camera,
                                   const std::string& stamp) const;
};

}  // namespace qv
