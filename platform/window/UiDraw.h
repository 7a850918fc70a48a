#pragma once
// The look of the on-screen UI: palette, fonts, text layout and the drawn icons. Everything is drawn with Dear
// ImGui draw lists in window pixels; sizes come in already scaled from the 1280x720 reference.
#include <string>
#include <string_view>

#include <imgui.h>

#include "ui/Layout.h"

namespace qv::ui {

// Draws into a draw list in window pixels, from rectangles in the 1280x720 reference scaled by `scale`.
struct Painter {
    ImDrawList& dl;
    float scale;
    ImVec2 px(float x, float y) const { return ImVec2(x * scale, y * scale); }
    ImVec2 min(const UiRect& r) const { return px(r.x, r.y); }
    ImVec2 max(const UiRect& r) const { return px(r.x + r.w, r.y + r.h); }
};

// Palette (see the screen notes of the look): dark panels, light text, one accent.
namespace colour {
constexpr ImU32 rgba(unsigned rgb, unsigned a = 255) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, a);
}
constexpr ImU32 kPanel = rgba(0x1E2430, 0xD9);
constexpr ImU32 kPanelSolid = rgba(0x1E2430);
constexpr ImU32 kRaised = rgba(0x343E52);
constexpr ImU32 kSunken = rgba(0x0F1420, 0xE6);
constexpr ImU32 kText = rgba(0xF4F4F0);
constexpr ImU32 kTextMuted = rgba(0xC9D6DF);
constexpr ImU32 kTextOnAccent = rgba(0x1E2430);
constexpr ImU32 kPlaceholder = rgba(0x7E8899);
constexpr ImU32 kAccent = rgba(0xFF8C1A);
constexpr ImU32 kOutline = rgba(0xFFFFFF, 0x24);
constexpr ImU32 kDim = rgba(0x0B0E14, 0xB3);
}  // namespace colour

// "#RRGGBB" or "#RRGGBBAA" (read by parseColour); `fallback` for anything else.
ImU32 parse(const std::string& text, ImU32 fallback);
ImU32 scaled(ImU32 c, float brightness, float alpha = 1);  // darker or lighter, more or less opaque

// DejaVu Sans, regular and bold, each rasterised at a few sizes so that any size in use draws from a nearby one
// (the largest, for the splash's title, in bold only).
class Fonts {
public:
    void load(ImFontAtlas& atlas);  // falls back to the default font when the files are missing
    ImFont* pick(bool bold, float px) const;
    bool loaded() const { return loaded_; }

private:
    ImFont* regular_[3]{};
    ImFont* bold_[3]{};
    bool loaded_ = false;
};

enum class Align { left, center, right };
Align alignOf(const std::string& name);

// Text wrapped to the rectangle's width, each line placed by `align`, the block centred vertically.
void drawText(ImDrawList& dl, ImFont* font, float px, ImVec2 min, ImVec2 max, std::string_view text, ImU32 col,
              Align align);
float textWidth(ImFont* font, float px, std::string_view text);

// What an icon may show beyond its tint: how far a wheel is turned, whether a control is held, the time for a
// moving part, the rounding of a cover.
struct IconState {
    float turn = 0;  // -1 .. 1
    bool held = false;
    double time = 0;
    float rounding = 0;
};
// Draws the named icon into the rectangle; false when no icon has that name.
bool drawIcon(ImDrawList& dl, std::string_view name, ImVec2 min, ImVec2 max, ImU32 tint, const IconState& state);

}  // namespace qv::ui
