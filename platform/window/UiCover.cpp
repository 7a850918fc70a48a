// What the UI covers with solid paint, so the scene under it need not be drawn.
#include "window/Ui.h"

#include <algorithm>

#include "core/Engine.h"
#include "render/Model.h"
#include "scene/Assets.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"
#include "window/UiDraw.h"

namespace qv {

namespace {

bool solid(const std::string& colour) {
    Colour c;
    return parseColour(colour, c) && c.a >= 1;
}

}  // namespace

// A plain fill, or a solid texture, in a solid colour (and gradient); icons leave gaps.
bool UiLayer::paintsSolid(const Image& img) const {
    const Texture* tex = img.sprite.empty() ? nullptr : Assets::of(engine_).texture(img.sprite);
    const bool plain = img.sprite.empty() || (tex && tex->color[3] >= 1);
    return plain && solid(img.colour) && (img.gradient.empty() || solid(img.gradient));
}

std::vector<UiRect> UiLayer::cover(int windowWidth, int windowHeight) const {
    const float w = static_cast<float>(std::max(1, windowWidth)), h = static_cast<float>(std::max(1, windowHeight));
    const UiScale fit = uiScaleFor(windowWidth, windowHeight);
    if (fit.portrait || screens_.coversScreen()) return {{0, 0, w, h}};
    std::vector<UiRect> out;
    auto add = [&](const UiRect& r, float radius) {
        // Inside the rounded corners (and a pixel in from the smoothed edge).
        const float in = 0.3f * radius + 1;
        UiRect c{r.x * fit.scale + in, r.y * fit.scale + in, r.w * fit.scale - 2 * in, r.h * fit.scale - 2 * in};
        if (c.w >= 32 && c.h >= 32) out.push_back(c);
    };
    eachInTrees(engine_.roots(), [&](SceneObject& o) {
        if (!o.shownInHierarchy() || o.destroyed() || !uiDrawn(o)) return Walk::skip;
        const Image* img = o.get<Image>();
        if (img && img->enabled()) {
            if (paintsSolid(*img)) add(uiRectOf(o, fit.screen), img->cornerRadius * fit.scale);
        } else if (const Button* b = o.get<Button>(); b && b->enabled() && b->interactable) {
            // A labelled button's face: raised, the accent, or its own colour (see drawObject).
            const UiRect r = uiRectOf(o, fit.screen);
            const bool face = !b->colour.empty() ? solid(b->colour) : b->accent || !b->label.empty();
            if (face && !b->label.empty()) add(r, std::min(r.h * fit.scale * 0.5f, 18 * fit.scale));
        }
        return Walk::into;
    });
    return out;
}

}  // namespace qv
