// How the window shows a guide trail: chevrons on the road for the renderer, and the pointer at the screen's edge
// for the UI layer, drawn under the HUD.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/Ref.h"
#include "render/GuideTrail.h"
#include "render/Model.h"
#include "window/Matrices.h"

struct ImDrawList;
struct ImFont;

namespace qv {

class Engine;
struct View;

// The scene's guide trails, looked up again only when another scene is active or one of them has gone.
class GuideTrails {
public:
    const std::vector<Ref<GuideTrail>>& of(Engine& engine);

private:
    std::vector<Ref<GuideTrail>> trails_;
    std::string scene_;
    bool looked_ = false;
};

// Each chevron of the active trails as flat boxes in the world, unit boxes under `model`, in the trail's colour;
// `owner` is the trail's object.
void eachGuideChevronBox(
    Engine& engine, GuideTrails& trails,
    const std::function<void(const gfx::Mat4& model, const Colour& colour, const SceneObject& owner)>& box);

// For each active trail whose target is outside the picture of `view` (`width` x `height` window pixels): a disc
// with the distance in metres and a point turned towards the target, kept inside the screen's middle so the HUD's
// corners and sides stay clear. `scale`: the UI's from the 1280x720 reference.
void drawGuidePointers(Engine& engine, GuideTrails& trails, const View& view, ImDrawList& dl, ImFont* font, float width,
                       float height, float scale);

}  // namespace qv
