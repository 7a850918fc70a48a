// The window's UI layer: the scene's UI objects painted (its events in UiEvents.cpp, its input in UiInput.cpp).
#include "window/Ui.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/Engine.h"
#include "scene/Assets.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"
#include "window/SceneRenderer.h"
#include "window/UiDraw.h"

namespace qv {

namespace {

// Paints the scene's UI for one frame. The draw call fits the 1280x720 reference to the window,
// gathers the shown objects in paint order and has them painted one by one, their reference
// rectangles turned into pixels. An object that hides the whole screen lets the ones before it be
// skipped. A service screen and the turn notice go into ImGui's foreground list, above the rest.
// The scale, screen and hovered object are stored early in draw and read by the helpers, so these
// depend on that order.
bool isUi(const SceneObject& o) {
    return o.get<Layout>() || o.get<Image>() || o.get<Text>() || o.get<Button>() || o.get<Slider>() ||
           o.get<InputField>();
}

}  // namespace

UiScale uiScaleFor(int windowWidth, int windowHeight) {
    UiScale s;
    const float w = static_cast<float>(std::max(1, windowWidth)), h = static_cast<float>(std::max(1, windowHeight));
    // The tighter side sets the scale and the other side gains room. A 1920x1200 window gives
    // min(1.5, 1.67) = 1.5 and a screen of 1280x800. The sizes are held to at least 1 above, so a
    // minimised window can't make the scale zero and the divisions below fail.
    s.scale = std::min(w / kUiReferenceWidth, h / kUiReferenceHeight);
    s.screen = {0, 0, w / s.scale, h / s.scale};
    s.portrait = h > w;
    return s;
}

UiLayer::UiLayer(Engine& engine) : engine_(engine), fonts_(std::make_unique<ui::Fonts>()), screens_(engine) {}

UiLayer::~UiLayer() = default;

void UiLayer::loadFonts() { fonts_->load(*ImGui::GetIO().Fonts); }

void UiLayer::useFonts(std::unique_ptr<ui::Fonts> f) { fonts_ = std::move(f); }

// ---- what is on screen ----

std::vector<UiLayer::Item> UiLayer::collect() const {
    std::vector<Item> out;
    eachInTrees(engine_.roots(), [&](SceneObject& o) {
        // Skipping leaves out the object's children too, so a hidden panel hides what it holds.
        if (!o.shownInHierarchy() || o.destroyed() || !uiDrawn(o)) return Walk::skip;
        // The order of the walk becomes the order of painting: later items land on top.
        if (isUi(o)) out.push_back({&o, uiRectOf(o, screen_)});
        return Walk::into;
    });
    return out;
}

bool UiLayer::coversScreen(const Item& item) const {
    const Image* img = item.object->get<Image>();
    const UiRect& r = item.rect;
    // Rounded corners rule an image out because what lies behind shows through them. The screen
    // here is the fitted one, which may be larger than 1280x720, so an image of just the reference
    // size need not cover it.
    return img && img->enabled() && img->cornerRadius <= 0 && paintsSolid(*img) && r.x <= screen_.x &&
           r.y <= screen_.y && r.x + r.w >= screen_.x + screen_.w && r.y + r.h >= screen_.y + screen_.h;
}

SceneObject* UiLayer::objectAt(float x, float y) const { return uiObjectAt(engine_, x, y, screen_); }

// ---- drawing ----

using ui::Painter;

void UiLayer::draw(int windowWidth, int windowHeight) {
    width_ = std::max(1, windowWidth);
    height_ = std::max(1, windowHeight);
    const UiScale fit = uiScaleFor(width_, height_);
    scale_ = fit.scale;
    screen_ = fit.screen;
    // Compared with the last frame's portrait_, which is why that is updated afterwards: the
    // presses are cleared once, on the change to portrait.
    if (fit.portrait && !portrait_) presses_.clear();  // nothing stays held under the notice
    portrait_ = fit.portrait;
    releaseHiddenControls();
    updateDriveInput();
    // While a service screen is up nothing beneath it lights up under the mouse.
    hovered_ = mouse_ && !screens_.shown() ? objectAt(mouse_->first, mouse_->second) : nullptr;
    // Nothing is drawn that an ad, the turn notice or a later object paints over with solid paint on all the
    // screen (the loading screen over a menu): on a software rasteriser each hidden pixel still costs its time.
    const bool hidden = portrait_ || screens_.coversScreen();
    const std::vector<Item> items = hidden ? std::vector<Item>{} : collect();
    // The last covering item wins. With a menu, a full-screen panel and a bar in that order, from
    // ends at the panel and the menu isn't drawn.
    auto from = items.end();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (coversScreen(*it)) from = it;
    // Worked out before from is reset below, since afterwards "no cover found" and "the first item
    // covers" would look the same.
    const bool covered = hidden || from != items.end();
    if (from == items.end()) from = items.begin();
    // Under the HUD: the pointer to where the guide leads, when that is out of the picture.
    if (!covered)
        drawGuidePointers(engine_, guides_, SceneRenderer::activeView(engine_), *ImGui::GetBackgroundDrawList(),
                          fonts_->pick(true, 19 * scale_), static_cast<float>(width_), static_cast<float>(height_),
                          scale_);
    for (auto it = from; it != items.end(); ++it) drawObject(*it);
    // A plain pointer into the scene, valid for this picture; cleared so that it can't outlive its
    // object.
    hovered_ = nullptr;
    drawOverlay();
    if (portrait_) drawTurnNotice();
}

// Over everything, at the window's own size: a phone icon turning to its side and what to do.
void UiLayer::drawTurnNotice() const {
    ImDrawList& dl = *ImGui::GetForegroundDrawList();
    const float w = static_cast<float>(width_), h = static_cast<float>(height_);
    dl.AddRectFilled(ImVec2(0, 0), ImVec2(w, h), ui::colour::kPanelSolid);
    const float unit = w / 720;  // sized for a phone held upright, 720 px wide
    const ImVec2 c(w / 2, h * 0.42f);
    // The phone stands upright for one second, then lies a quarter turn anticlockwise for the
    // next.
    const float turn = static_cast<float>(std::fmod(engine_.clock().realTime(), 2.0) < 1.0 ? 0.0 : -1.5708);
    auto at = [&](float x, float y) {  // a point of the phone, turned about its centre
        return ImVec2(c.x + x * std::cos(turn) - y * std::sin(turn), c.y + x * std::sin(turn) + y * std::cos(turn));
    };
    const float pw = 90 * unit, ph = 160 * unit;
    ImVec2 rim[4] = {at(-pw, -ph), at(pw, -ph), at(pw, ph), at(-pw, ph)};
    dl.AddPolyline(rim, 4, ui::colour::kAccent, ImDrawFlags_Closed, 12 * unit);
    dl.AddCircleFilled(at(0, ph - 28 * unit), 10 * unit, ui::colour::kAccent, 24);
    auto text = [&](float y, float px, bool bold, ImU32 col, const char* s) {
        ui::drawText(dl, fonts_->pick(bold, px), px, ImVec2(40 * unit, y), ImVec2(w - 40 * unit, y + px * 2.4f), s, col,
                     ui::Align::center);
    };
    text(h * 0.62f, 56 * unit, true, ui::colour::kText, "Turn your device");
    text(h * 0.62f + 110 * unit, 36 * unit, false, ui::colour::kTextMuted, "Quorvane plays in landscape.");
}

// The parts are painted in a fixed order, image, slider, field, button face and text, so an object
// with both an image and a text shows the text on top.
void UiLayer::drawObject(const Item& item) const {
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    Painter pt{dl, scale_};
    const SceneObject& o = *item.object;
    const ImVec2 mn = pt.min(item.rect), mx = pt.max(item.rect);
    const double now = engine_.clock().realTime();

    bool held = false, pressed = false;
    float turn = 0;
    // Several fingers may be down, so the whole map is searched. A held control stays held
    // wherever its pointer has moved, while an ordinary press shows only as long as the pointer is
    // inside the rectangle.
    for (auto& [id, p] : presses_) {
        if (p.object.get() != &o) continue;
        if (p.control != Control::none) held = true, turn = p.turn;
        else if (item.rect.contains(p.x, p.y)) pressed = true;
    }
    if (controlOf(o) == Control::wheel && !held) turn = 0;
    const Button* button = o.get<Button>();
    // From here on a disabled button counts as no button: no press shade and no face.
    if (button && !button->enabled()) button = nullptr;

    if (const Image* img = o.get<Image>(); img && img->enabled()) {
        ImU32 tint = ui::parse(img->colour, IM_COL32_WHITE);
        float round = img->cornerRadius * scale_;
        ui::IconState st{turn, held, now, round};
        if (!img->sprite.empty()) {
            // A sprite name is tried as a texture first, then as a drawn icon, and failing both
            // the rectangle is filled with the tint. A texture contributes its colour multiplied
            // by the tint: 0.5 under a tint of 0.8 gives 0.4.
            if (const Texture* tex = Assets::of(engine_).texture(img->sprite)) {
                ImVec4 t = ImGui::ColorConvertU32ToFloat4(tint);
                dl.AddRectFilled(mn, mx,
                                 ImGui::ColorConvertFloat4ToU32(ImVec4(tex->color[0] * t.x, tex->color[1] * t.y,
                                                                       tex->color[2] * t.z, tex->color[3] * t.w)),
                                 round);
            } else if (!ui::drawIcon(dl, img->sprite, mn, mx, tint, st)) {
                dl.AddRectFilled(mn, mx, tint, round);
            }
        } else if (!img->gradient.empty()) {
            ImU32 bottom = ui::parse(img->gradient, tint);
            dl.AddRectFilledMultiColor(mn, mx, tint, tint, bottom, bottom);
        } else {
            dl.AddRectFilled(mn, mx, tint, round);
        }
        // An image that is also a button gets no face of its own below, so this dark veil is its
        // sign of being pressed.
        if (button && pressed) dl.AddRectFilled(mn, mx, ui::colour::rgba(0x000000, 0x50), round);
    }

    if (const Slider* s = o.get<Slider>(); s && s->enabled()) {
        float span = s->maxValue - s->minValue;
        // An empty range shows as an empty bar instead of dividing by zero. A reversed range works
        // too: from 10 to 0, a value of 5 gives -5 / -10 = 0.5.
        float f = span != 0 ? std::clamp((s->value() - s->minValue) / span, 0.0f, 1.0f) : 0;
        float r = (mx.y - mn.y) / 2;
        dl.AddRectFilled(mn, mx, ui::colour::kSunken, r);
        // The fill is at least as wide as the bar is high, so its round ends keep their shape. On
        // a 200x20 bar, a value of 0.05 would be 10 pixels wide and is drawn as 20.
        if (f > 0)
            dl.AddRectFilled(mn, ImVec2(mn.x + std::max((mx.x - mn.x) * f, 2 * r), mx.y),
                             ui::parse(s->colour, ui::colour::kAccent), r);
        dl.AddRect(mn, mx, ui::colour::kOutline, r, 0, 1);
    }

    if (const InputField* in = o.get<InputField>(); in && in->enabled()) {
        bool focus = focused_.get() == &o;
        float r = 14 * scale_, pad = 20 * scale_;
        dl.AddRectFilled(mn, mx, ui::colour::kSunken, r);
        dl.AddRect(mn, mx, focus ? ui::colour::kAccent : ui::colour::rgba(0x5A6578), r, 0, 2 * scale_);
        float px = in->fontSize * scale_;
        ImFont* font = fonts_->pick(false, px);
        const bool empty = in->text.empty();
        const std::string& shown = empty ? in->placeholder : in->text;
        // A placeholder counts as zero width, which puts the caret at the start of the field.
        float w = empty ? 0 : ui::textWidth(font, px, shown);
        float room = mx.x - mn.x - 2 * pad;
        // With 200 pixels of room and 260 of text, the text starts 60 pixels further left.
        float x = mn.x + pad - std::max(0.0f, w - room);  // the end of a long text stays in view
        float y = (mn.y + mx.y - px) / 2;
        // The clip lies half a padding outside the text's room, so that the caret just after a
        // long text isn't cut off.
        dl.PushClipRect(ImVec2(mn.x + pad / 2, mn.y), ImVec2(mx.x - pad / 2, mx.y), true);
        dl.AddText(font, px, ImVec2(x, y), empty ? ui::colour::kPlaceholder : ui::colour::kText, shown.c_str());
        // The caret is lit for 0.6 of each second.
        if (focus && std::fmod(now, 1.0) < 0.6)
            dl.AddRectFilled(ImVec2(x + w + 2 * scale_, y), ImVec2(x + w + 4 * scale_, y + px), ui::colour::kAccent);
        dl.PopClipRect();
    }

    // With an Image component the picture is the button's face, so none is drawn here.
    if (button && !o.get<Image>()) {
        bool usable = button->interactable;
        bool iconOnly = button->label.empty();
        // The button's own colour comes first, then the accent, then the quieter panel colour for
        // a button with no label.
        ImU32 face = !button->colour.empty() ? ui::parse(button->colour, ui::colour::kRaised)
                     : button->accent        ? ui::colour::kAccent
                     : iconOnly              ? ui::colour::kPanel
                                             : ui::colour::kRaised;
        // Pressed wins over hovered, and the dimming of an unusable button is applied on top of
        // either.
        if (pressed) face = ui::scaled(face, 0.75f);
        else if (hovered_ == &o && usable) face = ui::scaled(face, 1.15f, 1.05f);
        if (!usable) face = ui::scaled(face, 0.6f, 0.6f);
        float h = mx.y - mn.y, w = mx.x - mn.x;
        // UiLayer::cover repeats the radius of a labelled button to find what its face hides, so
        // the two must change together.
        float r = iconOnly ? std::min(w, h) * 0.28f : std::min(h * 0.5f, 18 * scale_);
        dl.AddRectFilled(mn, mx, face, r);
        if (!button->accent) dl.AddRect(mn, mx, ui::colour::kOutline, r, 0, 2 * scale_);
        ImU32 ink = button->accent ? ui::colour::kTextOnAccent : ui::colour::kText;
        if (!usable) ink = ui::scaled(ink, 1, 0.5f);
        // The icon and label sink while pressed; the face stays put.
        float dy = pressed ? 2 * scale_ : 0;
        float px = button->fontSize * scale_;
        ImFont* font = fonts_->pick(true, px);
        float iconSide = iconOnly ? std::min(w, h) * 0.62f : h * 0.46f;
        float labelW = iconOnly ? 0 : ui::textWidth(font, px, button->label);
        float gap = button->icon.empty() || iconOnly ? 0 : px * 0.4f;
        // Icon, gap and label are centred as one group. A face 200 wide and 60 high with 20-pixel
        // type and a label of 100 has 27.6 + 8 + 100 = 135.6, so the group starts 32.2 from the
        // left edge.
        float total = (button->icon.empty() ? 0 : iconSide) + gap + labelW;
        float x = (mn.x + mx.x - total) / 2, cy = (mn.y + mx.y) / 2 + dy;
        if (!button->icon.empty()) {
            ui::drawIcon(dl, button->icon, ImVec2(x, cy - iconSide / 2), ImVec2(x + iconSide, cy + iconSide / 2), ink,
                         ui::IconState{0, pressed, now, 0});
            x += iconSide + gap;
        }
        // Whole pixels keep the glyphs sharp.
        if (!iconOnly) dl.AddText(font, px, ImVec2(std::round(x), std::round(cy - px / 2)), ink, button->label.c_str());
    }

    if (const Text* t = o.get<Text>(); t && t->enabled()) {
        float px = t->fontSize * scale_;
        ui::drawText(dl, fonts_->pick(t->bold, px), px, mn, mx, t->text, ui::parse(t->colour, ui::colour::kText),
                     ui::alignOf(t->align));
    }
}

void UiLayer::drawOverlay() {
    if (!screens_.shown()) return;
    unsigned held = 0;
    auto buttons = screens_.buttons(screen_);
    // Builds a bit mask of the buttons under a pointer: button 2 sets the value 4. The index is
    // checked against this frame's buttons, as the screen may have changed since the press began.
    for (auto& [id, p] : presses_)
        if (p.overlay && p.overlayButton >= 0 && p.overlayButton < static_cast<int>(buttons.size()) &&
            buttons[p.overlayButton].rect.contains(p.x, p.y))
            held |= 1u << p.overlayButton;
    screens_.draw(*ImGui::GetForegroundDrawList(), *fonts_, scale_, screen_, held);
}

}  // namespace qv
