// The look of the on-screen UI: palette, fonts, text layout and the drawn icons.
#include "window/UiDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <vector>

#include "render/Model.h"

namespace qv::ui {

// Gives the UI its look: turns colour text into packed colours, picks a baked font for a pixel
// size, lays out wrapped text and draws icons from shapes instead of bitmaps. Fonts must be loaded
// before the atlas is built; picking then works for any size by choosing the nearest suitable bake
// and letting ImGui scale it. An icon name is tried first against the controls that fill their
// whole rectangle, then against a table of icons drawn with a Pen in a centred unit square. Output
// goes straight into the caller's draw list, so call order is paint order.
ImU32 parse(const std::string& text, ImU32 fallback) {
    Colour c;
    if (!parseColour(text, c)) return fallback;
    // Rounded, not cut off: 0.5 becomes 127.5 and then 128.
    auto byte = [](float f) { return static_cast<unsigned>(std::lround(f * 255.0f)); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

ImU32 scaled(ImU32 c, float brightness, float alpha) {
    auto ch = [&](int shift, float f) {
        // The clamp keeps a brightened channel from spilling into its neighbour: 240 * 1.15 = 276
        // is stored as 255. Alpha has its own factor, so a colour can fade without darkening.
        float x = static_cast<float>((c >> shift) & 0xFF) * f;
        return static_cast<unsigned>(std::clamp(x, 0.0f, 255.0f));
    };
    return ch(IM_COL32_R_SHIFT, brightness) << IM_COL32_R_SHIFT | ch(IM_COL32_G_SHIFT, brightness) << IM_COL32_G_SHIFT |
           ch(IM_COL32_B_SHIFT, brightness) << IM_COL32_B_SHIFT | ch(IM_COL32_A_SHIFT, alpha) << IM_COL32_A_SHIFT;
}

// ---- fonts ----

namespace {
// The pixel sizes baked into the atlas, smallest first; pick relies on that order.
constexpr float kFontSizes[3] = {32, 72, 128};
constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";
}  // namespace

void Fonts::load(ImFontAtlas& atlas) {
    const std::string regular = std::string(kFontDir) + "DejaVuSans.ttf";
    const std::string bold = std::string(kFontDir) + "DejaVuSans-Bold.ttf";
    std::error_code ec;
    // Both files are needed, or neither is used. The error_code overload reports trouble as "not
    // there" instead of throwing.
    if (!std::filesystem::exists(regular, ec) || !std::filesystem::exists(bold, ec)) {
        std::fprintf(stderr, "quorvane: %s not found (package fonts-dejavu-core); using the built-in font\n",
                     regular.c_str());
        // loaded_ is not set on this path, so pick hands out ImGui's current font.
        atlas.AddFontDefault();
        return;
    }
    // Static because ImGui keeps the pointer and reads the ranges when it builds the atlas, after
    // this function has returned. The list is pairs of first and last character, ended by a zero.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0};  // Latin-1, dashes, quotes, ellipsis
    loaded_ = true;
    for (int i = 0; i < 3; ++i) {
        ImFontConfig cfg;
        // Small text gains from finer horizontal placing; the larger sizes do without, which keeps
        // the atlas smaller.
        cfg.OversampleH = i == 0 ? 2 : 1;
        cfg.OversampleV = 1;
        bold_[i] = atlas.AddFontFromFileTTF(bold.c_str(), kFontSizes[i], &cfg, ranges);
        // The largest regular face reuses the 72-pixel one instead of taking more of the atlas, so
        // regular text above that is enlarged from it. This needs the loop to have filled
        // regular_[1] before it reaches i = 2.
        regular_[i] = i < 2 ? atlas.AddFontFromFileTTF(regular.c_str(), kFontSizes[i], &cfg, ranges) : regular_[1];
        // One failed face turns the whole set off, so pick can't return a null from the arrays.
        loaded_ = loaded_ && regular_[i] && bold_[i];
    }
}

ImFont* Fonts::pick(bool bold, float px) const {
    if (!loaded_) return ImGui::GetFont();
    ImFont* const* set = bold ? bold_ : regular_;
    // A bake may be enlarged by up to a tenth before the next one is used: 35 pixels still comes
    // from the 32-pixel bake (limit 35.2), 36 is shrunk from the 72.
    int i = px <= kFontSizes[0] * 1.1f ? 0 : px <= kFontSizes[1] * 1.1f ? 1 : 2;
    return set[i];
}

Align alignOf(const std::string& name) {
    if (name == "left") return Align::left;
    if (name == "right") return Align::right;
    // An empty or unknown name is centred.
    return Align::center;
}

float textWidth(ImFont* font, float px, std::string_view text) {
    // The huge limit and the zero wrap width mean no wrapping; a text with line breaks gives the
    // width of its widest line.
    return font->CalcTextSizeA(px, 1e9f, 0, text.data(), text.data() + text.size()).x;
}

// Breaks the text into lines first, then places them, because the vertical centring needs the
// number of lines. Text taller than the box runs over equally above and below; it isn't clipped
// here.
void drawText(ImDrawList& dl, ImFont* font, float px, ImVec2 min, ImVec2 max, std::string_view text, ImU32 col,
              Align align) {
    if (text.empty() || px <= 0) return;
    // At least a pixel, so that a box squeezed to nothing still gives the wrapping a positive
    // width.
    const float width = std::max(1.0f, max.x - min.x);
    // The wrap function wants a factor of the font's baked size: 36 pixels from the 72-pixel bake
    // is 0.5.
    const float scale = px / font->FontSize;
    struct Line {
        const char* begin;
        const char* end;
    };
    // The lines point into the caller's text and are used up before returning, so nothing is
    // copied.
    std::vector<Line> lines;
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        const char* lineEnd = font->CalcWordWrapPositionA(scale, s, end, width);
        if (lineEnd == s) lineEnd = s + 1;  // a word wider than the box still advances
        // The wrap position may lie beyond a line break, so the line is cut at the first one.
        const char* nl = std::find(s, lineEnd, '\n');
        if (nl < lineEnd) lineEnd = nl;
        // Spaces at the end are left out of the measured line, or centred and right-aligned text
        // would sit too far left.
        const char* trimmed = lineEnd;
        while (trimmed > s && trimmed[-1] == ' ') --trimmed;
        lines.push_back({s, trimmed});
        s = lineEnd;
        // One line break is consumed per line, so "a\n\nb" gives three lines with an empty one
        // between. Spaces at the start of the next line are dropped too, as they would indent a
        // wrapped line.
        if (s < end && *s == '\n') ++s;
        while (s < end && *s == ' ') ++s;
    }
    const float lineH = px * 1.15f;
    // The last term centres the glyphs within their line's height. In a box from 0 to 100 with two
    // lines of 20 pixels, lineH is 23 and y is 50 - 23 + 1.5 = 28.5; the second line ends at 71.5,
    // as far from the bottom as the first is from the top.
    float y = (min.y + max.y) * 0.5f - lineH * static_cast<float>(lines.size()) * 0.5f + (lineH - px) * 0.5f;
    for (const Line& l : lines) {
        float w = font->CalcTextSizeA(px, 1e9f, 0, l.begin, l.end).x;
        float x = align == Align::left ? min.x : align == Align::right ? max.x - w : (min.x + max.x - w) * 0.5f;
        dl.AddText(font, px, ImVec2(std::round(x), std::round(y)), col, l.begin, l.end);
        y += lineH;
    }
}

// ---- icons ----

namespace {

constexpr float kPi = 3.14159265f;

// Icons are drawn in a unit square (0..1, y down) centred in their rectangle.
struct Pen {
    ImDrawList& dl;
    ImVec2 o;    // top-left of the square
    float side;  // its size in pixels
    ImU32 col;

    // With the square at (100, 50) and 40 pixels wide, p(0.5, 0.25) is (120, 60).
    ImVec2 p(float x, float y) const { return ImVec2(o.x + x * side, o.y + y * side); }
    float len(float v) const { return v * side; }
    // A colour of 0 stands for the pen's own, here and in the other shapes that take one.
    void rect(float x0, float y0, float x1, float y1, float round = 0, ImU32 c = 0) const {
        dl.AddRectFilled(p(x0, y0), p(x1, y1), c ? c : col, len(round));
    }
    void outline(float x0, float y0, float x1, float y1, float round, float thick) const {
        dl.AddRect(p(x0, y0), p(x1, y1), col, len(round), 0, len(thick));
    }
    void circle(float x, float y, float r, ImU32 c = 0) const { dl.AddCircleFilled(p(x, y), len(r), c ? c : col, 40); }
    void ring(float x, float y, float r, float thick) const { dl.AddCircle(p(x, y), len(r), col, 48, len(thick)); }
    void tri(ImVec2 a, ImVec2 b, ImVec2 c) const { dl.AddTriangleFilled(p(a.x, a.y), p(b.x, b.y), p(c.x, c.y), col); }
    // The outline must be convex, and its points should run clockwise on the screen, which ImGui's
    // edge smoothing expects.
    void poly(std::initializer_list<ImVec2> pts, ImU32 c = 0) const {
        std::vector<ImVec2> v;
        for (auto q : pts) v.push_back(p(q.x, q.y));
        dl.AddConvexPolyFilled(v.data(), static_cast<int>(v.size()), c ? c : col);
    }
    void line(std::initializer_list<ImVec2> pts, float thick, bool closed = false) const {
        std::vector<ImVec2> v;
        for (auto q : pts) v.push_back(p(q.x, q.y));
        dl.AddPolyline(v.data(), static_cast<int>(v.size()), col, closed ? ImDrawFlags_Closed : 0, len(thick));
        for (auto& q : v) dl.AddCircleFilled(q, len(thick) * 0.5f, col, 12);  // round joins and caps
    }
    // Angles are in radians from the right and grow clockwise, as y points down: -0.9 to 0.9
    // bulges to the right, and kPi to 2 * kPi is an upper half circle. The stroke also empties the
    // list's path, ready for the next shape.
    void arc(float x, float y, float r, float a0, float a1, float thick) const {
        dl.PathArcTo(p(x, y), len(r), a0, a1, 32);
        dl.PathStroke(col, 0, len(thick));
    }
};

// Nothing is really cut out: half-transparent black laid over a shape passes for a window or a
// door.
const ImU32 kHole = colour::rgba(0x000000, 0x80);

void speaker(const Pen& g) {
    g.rect(0.14f, 0.38f, 0.32f, 0.62f, 0.03f);
    g.poly({{0.3f, 0.38f}, {0.52f, 0.2f}, {0.52f, 0.8f}, {0.3f, 0.62f}});
}

void arrow(const Pen& g, bool right) {
    float s = right ? 1.0f : -1.0f;
    // Mirrors the shape about the middle, so one set of coordinates serves both directions: 0.76
    // becomes 0.24 for the left arrow.
    auto x = [&](float v) { return 0.5f + s * (v - 0.5f); };
    g.line({{x(0.22f), 0.5f}, {x(0.76f), 0.5f}}, 0.1f);
    g.line({{x(0.5f), 0.24f}, {x(0.78f), 0.5f}, {x(0.5f), 0.76f}}, 0.1f);
}

void star(const Pen& g, float cx, float cy, float r) {
    ImVec2 outer[5], inner[5];
    for (int i = 0; i < 5; ++i) {
        // The first point is straight up. The inner corners lie 36 degrees after the outer ones,
        // at 0.45 of the radius.
        float a = -kPi / 2 + static_cast<float>(i) * 2 * kPi / 5;
        float b = a + kPi / 5;
        outer[i] = {cx + std::cos(a) * r, cy + std::sin(a) * r};
        inner[i] = {cx + std::cos(b) * r * 0.45f, cy + std::sin(b) * r * 0.45f};
    }
    // Filled as a fan of plain triangles (no seams between them), then given one smooth outline.
    ImDrawListFlags flags = g.dl.Flags;
    g.dl.Flags &= ~ImDrawListFlags_AntiAliasedFill;
    for (int i = 0; i < 5; ++i) {
        g.tri({cx, cy}, outer[i], inner[i]);
        // The inner corner before this point; adding 4 instead of subtracting 1 keeps the index
        // from going negative, so point 0 takes corner 4.
        g.tri({cx, cy}, inner[(i + 4) % 5], outer[i]);
    }
    // The draw list is shared with everything painted later, so its smoothing has to be put back.
    g.dl.Flags = flags;
    std::vector<ImVec2> rim;
    for (int i = 0; i < 5; ++i) {
        rim.push_back(g.p(outer[i].x, outer[i].y));
        rim.push_back(g.p(inner[i].x, inner[i].y));
    }
    // The width is a real pixel, not a share of the square: it just smooths the edge at whatever
    // size the star is drawn.
    g.dl.AddPolyline(rim.data(), static_cast<int>(rim.size()), g.col, ImDrawFlags_Closed, 1.0f);
}

// A steering wheel turned by `turn` (a full turn of the control is 120 degrees).
void wheel(const Pen& g, float turn) {
    g.ring(0.5f, 0.5f, 0.38f, 0.1f);
    g.circle(0.5f, 0.5f, 0.11f);
    float base = turn * kPi * 2 / 3;
    // The 0 is a marker for the spoke pointing down. The other two angles are 165.6 and 14.4
    // degrees, a little below level on the left and right.
    for (float a : {0.0f, kPi * 0.92f, kPi * 0.08f}) {
        float ang = base + (a == 0.0f ? kPi / 2 : a);  // spokes: down, left and right
        g.line({{0.5f, 0.5f}, {0.5f + std::cos(ang) * 0.36f, 0.5f + std::sin(ang) * 0.36f}}, 0.08f);
    }
    // Uses the same base angle as the spokes, so mark and spokes turn together.
    float top = base - kPi / 2;  // a mark at the top shows the turn
    g.circle(0.5f + std::cos(top) * 0.38f, 0.5f + std::sin(top) * 0.38f, 0.06f, colour::kAccent);
}

using IconFn = std::function<void(const Pen&, const IconState&)>;

// Built on the first call and kept. The keys are views of string literals, which live as long as
// the program, and a lookup by view makes no string.
const std::unordered_map<std::string_view, IconFn>& squareIcons() {
    static const std::unordered_map<std::string_view, IconFn> icons = {
        {"pause",
         [](const Pen& g, const IconState&) {
             g.rect(0.28f, 0.22f, 0.43f, 0.78f, 0.04f);
             g.rect(0.57f, 0.22f, 0.72f, 0.78f, 0.04f);
         }},
        {"play",
         [](const Pen& g, const IconState&) {
             g.poly({{0.32f, 0.2f}, {0.8f, 0.5f}, {0.32f, 0.8f}});
         }},
        {"sound-on",
         [](const Pen& g, const IconState&) {
             speaker(g);
             g.arc(0.52f, 0.5f, 0.15f, -0.9f, 0.9f, 0.06f);
             g.arc(0.52f, 0.5f, 0.28f, -0.9f, 0.9f, 0.06f);
         }},
        {"sound-off",
         [](const Pen& g, const IconState&) {
             // The cross takes the place of the sound waves, to the right of the same speaker.
             speaker(g);
             g.line({{0.62f, 0.38f}, {0.84f, 0.62f}}, 0.07f);
             g.line({{0.84f, 0.38f}, {0.62f, 0.62f}}, 0.07f);
         }},
        {"camera",
         [](const Pen& g, const IconState&) {
             g.rect(0.36f, 0.22f, 0.62f, 0.34f, 0.03f);
             g.outline(0.14f, 0.3f, 0.86f, 0.76f, 0.08f, 0.07f);
             g.ring(0.5f, 0.53f, 0.14f, 0.07f);
         }},
        {"horn",
         [](const Pen& g, const IconState&) {
             g.rect(0.12f, 0.44f, 0.3f, 0.56f, 0.02f);
             g.poly({{0.28f, 0.44f}, {0.7f, 0.24f}, {0.7f, 0.76f}, {0.28f, 0.56f}});
             g.rect(0.68f, 0.2f, 0.8f, 0.8f, 0.04f);
             g.line({{0.86f, 0.3f}, {0.92f, 0.24f}}, 0.05f);
             g.line({{0.88f, 0.5f}, {0.95f, 0.5f}}, 0.05f);
             g.line({{0.86f, 0.7f}, {0.92f, 0.76f}}, 0.05f);
         }},
        {"steering", [](const Pen& g, const IconState& s) { wheel(g, s.turn); }},
        {"chevron-left",
         [](const Pen& g, const IconState&) {
             g.line({{0.6f, 0.22f}, {0.34f, 0.5f}, {0.6f, 0.78f}}, 0.12f);
         }},
        {"chevron-right",
         [](const Pen& g, const IconState&) {
             g.line({{0.4f, 0.22f}, {0.66f, 0.5f}, {0.4f, 0.78f}}, 0.12f);
         }},
        {"back", [](const Pen& g, const IconState&) { arrow(g, false); }},
        {"next", [](const Pen& g, const IconState&) { arrow(g, true); }},
        {"check",
         [](const Pen& g, const IconState&) {
             g.line({{0.2f, 0.52f}, {0.42f, 0.74f}, {0.8f, 0.3f}}, 0.11f);
         }},
        {"close",
         [](const Pen& g, const IconState&) {
             g.line({{0.26f, 0.26f}, {0.74f, 0.74f}}, 0.1f);
             g.line({{0.74f, 0.26f}, {0.26f, 0.74f}}, 0.1f);
         }},
        {"shop",
         [](const Pen& g, const IconState&) {
             // The handle is an upper half circle whose ends reach the bag's body, drawn after it,
             // so they join without a gap.
             g.arc(0.5f, 0.38f, 0.15f, kPi, 2 * kPi, 0.07f);
             g.rect(0.22f, 0.36f, 0.78f, 0.84f, 0.06f);
         }},
        {"star", [](const Pen& g, const IconState&) { star(g, 0.5f, 0.54f, 0.44f); }},
        {"grid",
         [](const Pen& g, const IconState&) {
             // Squares of 0.26 from 0.2 and from 0.54 leave a gap of 0.08 and equal margins.
             for (float x : {0.2f, 0.54f})
                 for (float y : {0.2f, 0.54f}) g.rect(x, y, x + 0.26f, y + 0.26f, 0.05f);
         }},
        {"coin",
         [](const Pen& g, const IconState&) {
             g.circle(0.5f, 0.5f, 0.42f);
             // A faint dark disc over the coin leaves its rim bright.
             g.circle(0.5f, 0.5f, 0.3f, colour::rgba(0x000000, 0x30));
             g.rect(0.44f, 0.3f, 0.56f, 0.7f, 0.04f, colour::rgba(0xFFFFFF, 0x90));
         }},
        {"home",
         [](const Pen& g, const IconState&) {
             g.poly({{0.12f, 0.5f}, {0.5f, 0.16f}, {0.88f, 0.5f}});
             g.rect(0.24f, 0.46f, 0.76f, 0.84f, 0.03f);
             g.rect(0.43f, 0.6f, 0.57f, 0.84f, 0.02f, kHole);
         }},
        {"restart",
         [](const Pen& g, const IconState&) {
             // The arc runs from -63 to 261 degrees, leaving a gap of 36 for the arrowhead.
             g.arc(0.5f, 0.52f, 0.28f, -kPi * 0.35f, kPi * 1.45f, 0.09f);
             // Must equal the arc's starting angle, or the arrowhead comes away from the line's
             // end.
             float a = -kPi * 0.35f;
             ImVec2 tip{0.5f + std::cos(a) * 0.28f, 0.52f + std::sin(a) * 0.28f};
             g.tri({tip.x - 0.16f, tip.y - 0.1f}, {tip.x + 0.12f, tip.y - 0.12f}, {tip.x + 0.02f, tip.y + 0.14f});
         }},
        {"clock",
         [](const Pen& g, const IconState&) {
             g.ring(0.5f, 0.5f, 0.38f, 0.08f);
             g.line({{0.5f, 0.5f}, {0.5f, 0.28f}}, 0.08f);
             g.line({{0.5f, 0.5f}, {0.66f, 0.6f}}, 0.08f);
         }},
        {"download",
         [](const Pen& g, const IconState&) {
             g.line({{0.5f, 0.14f}, {0.5f, 0.6f}}, 0.1f);
             g.line({{0.3f, 0.42f}, {0.5f, 0.62f}, {0.7f, 0.42f}}, 0.1f);
             g.line({{0.16f, 0.66f}, {0.16f, 0.84f}, {0.84f, 0.84f}, {0.84f, 0.66f}}, 0.08f);
         }},
        {"user",
         [](const Pen& g, const IconState&) {
             g.circle(0.5f, 0.32f, 0.17f);
             // The shoulders are a filled half disc, a shape Pen doesn't offer, so the path is
             // built on the draw list directly. Its top is at 0.56 and the head ends at 0.49,
             // which keeps the two apart.
             g.dl.PathArcTo(g.p(0.5f, 0.9f), g.len(0.34f), kPi, 2 * kPi, 32);
             g.dl.PathFillConvex(g.col);
         }},
        {"link",
         [](const Pen& g, const IconState&) {
             g.line({{0.46f, 0.24f}, {0.2f, 0.24f}, {0.2f, 0.8f}, {0.76f, 0.8f}, {0.76f, 0.54f}}, 0.07f);
             g.line({{0.46f, 0.54f}, {0.8f, 0.2f}}, 0.07f);
             g.line({{0.58f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.42f}}, 0.07f);
         }},
        {"truck",
         [](const Pen& g, const IconState&) {
             g.rect(0.04f, 0.26f, 0.6f, 0.68f, 0.03f);
             g.poly({{0.63f, 0.38f}, {0.82f, 0.38f}, {0.96f, 0.54f}, {0.96f, 0.68f}, {0.63f, 0.68f}});
             // The cab window lies over the cab, so it has to follow it.
             g.poly({{0.68f, 0.42f}, {0.8f, 0.42f}, {0.89f, 0.53f}, {0.68f, 0.53f}}, kHole);
             for (float x : {0.2f, 0.44f, 0.8f}) {
                 g.circle(x, 0.72f, 0.1f);
                 g.circle(x, 0.72f, 0.045f, kHole);
             }
         }},
        {"car",
         [](const Pen& g, const IconState&) {
             g.poly({{0.26f, 0.4f}, {0.7f, 0.4f}, {0.8f, 0.54f}, {0.16f, 0.54f}});
             g.rect(0.04f, 0.52f, 0.96f, 0.7f, 0.05f);
             g.poly({{0.32f, 0.44f}, {0.66f, 0.44f}, {0.72f, 0.52f}, {0.26f, 0.52f}}, kHole);
             for (float x : {0.25f, 0.75f}) {
                 g.circle(x, 0.72f, 0.1f);
                 g.circle(x, 0.72f, 0.045f, kHole);
             }
         }},
        {"hand",
         [](const Pen& g, const IconState& s) {
             // The hand moves up and down by a twentieth of the square, about once a second. The
             // same offset goes into every y below, so its parts move as one.
             float bob = static_cast<float>(std::sin(s.time * 6.0)) * 0.05f;
             g.rect(0.24f, 0.04f + bob, 0.76f, 0.48f + bob, 0.12f);
             g.rect(0.41f, 0.3f + bob, 0.59f, 0.94f + bob, 0.09f);
             g.rect(0.24f, 0.3f + bob, 0.76f, 0.34f + bob, 0, kHole);
         }},
        {"rope",
         [](const Pen& g, const IconState&) {
             // The two middle points pull the curve up and then down, giving a slack S between the
             // ends.
             g.dl.AddBezierCubic(g.p(0.12f, 0.3f), g.p(0.5f, 0.0f), g.p(0.4f, 1.0f), g.p(0.88f, 0.7f), g.col,
                                 g.len(0.09f));
         }},
        {"rope-tied",
         [](const Pen& g, const IconState&) {
             g.ring(0.5f, 0.5f, 0.18f, 0.09f);
             g.line({{0.1f, 0.3f}, {0.36f, 0.44f}}, 0.09f);
             g.line({{0.64f, 0.56f}, {0.9f, 0.7f}}, 0.09f);
         }},
    };
    return icons;
}

// Controls that fill their own rectangle with a face.
void controlFace(ImDrawList& dl, ImVec2 min, ImVec2 max, bool held, float rounding) {
    // The accent face marks a held control; callers switch their ink to kTextOnAccent with it so
    // that the symbol stays readable.
    dl.AddRectFilled(min, max, held ? scaled(colour::kAccent, 1, 0.9f) : colour::kPanel, rounding);
    dl.AddRect(min, max, held ? colour::kAccent : colour::kOutline, rounding, 0, 2);
}

// The brake: a broad pedal pad hanging from its arm, grooved across, so it reads as a pedal beside the
// accelerator and not as a menu.
void brakePedal(ImDrawList& dl, ImVec2 min, ImVec2 max, ImU32 tint, bool held) {
    float w = max.x - min.x, h = max.y - min.y;
    controlFace(dl, min, max, held, std::min(w, h) * 0.18f);
    ImU32 ink = held ? colour::kTextOnAccent : tint;
    auto p = [&](float x, float y) { return ImVec2(min.x + x * w, min.y + y * h); };
    // The arm, from the top down and a little forward onto the pad.
    ImVec2 arm[3] = {p(0.56f, 0.12f), p(0.56f, 0.3f), p(0.5f, 0.44f)};
    // The floor of 3 pixels keeps the arm visible on a small button.
    dl.AddPolyline(arm, 3, ink, 0, std::max(3.0f, w * 0.09f));
    // The pad: wider at its foot, with a rubber face in grooves.
    ImVec2 pad[4] = {p(0.24f, 0.42f), p(0.76f, 0.42f), p(0.84f, 0.86f), p(0.16f, 0.86f)};
    dl.AddConvexPolyFilled(pad, 4, ink);
    // The grooves are painted over the pad in a colour close to the face behind it, so they look
    // cut through; hence the choice by held, as in controlFace.
    const ImU32 groove = held ? scaled(colour::kAccent, 1, 0.9f) : colour::kPanelSolid;
    for (int i = 0; i < 3; ++i) {
        // The grooves widen with the pad. They start at 0.27, 0.25 and 0.23 while its left edge is
        // at 0.22, 0.20 and 0.18, so the margin stays 0.05.
        float y = 0.53f + 0.11f * static_cast<float>(i), in = 0.27f - 0.02f * static_cast<float>(i);
        dl.AddRectFilled(p(in, y), p(1 - in, y + 0.035f), groove, h * 0.015f);
    }
}

void pedal(ImDrawList& dl, ImVec2 min, ImVec2 max, ImU32 tint, bool held, int ridges, bool chevrons) {
    float w = max.x - min.x, h = max.y - min.y;
    float r = std::min(w, h) * 0.18f;
    controlFace(dl, min, max, held, r);
    ImU32 ink = held ? colour::kTextOnAccent : tint;
    float padX = w * 0.2f, top = min.y + h * 0.16f, bottom = max.y - h * 0.16f;
    for (int i = 0; i < ridges; ++i) {
        // Each ridge sits in the middle of an equal share of the height. At 100 pixels with 4
        // ridges the span is 16 to 84, the share 17, and the ridges lie at 24.5, 41.5, 58.5 and
        // 75.5.
        float y = top + (bottom - top) * (static_cast<float>(i) + 0.5f) / static_cast<float>(ridges);
        if (chevrons) {
            // The middle point is higher than the ends, so the chevrons point upwards.
            ImVec2 pts[3] = {{min.x + padX, y + h * 0.05f},
                             {(min.x + max.x) * 0.5f, y - h * 0.04f},
                             {max.x - padX, y + h * 0.05f}};
            dl.AddPolyline(pts, 3, ink, 0, std::max(2.0f, h * 0.035f));
        } else {
            dl.AddRectFilled(ImVec2(min.x + padX, y - h * 0.035f), ImVec2(max.x - padX, y + h * 0.035f), ink,
                             h * 0.03f);
        }
    }
}

}  // namespace

// Returns false, with nothing drawn, for a name it doesn't know; drawObject counts on that to fill
// the rectangle plainly instead. The names handled before the table need the rectangle's full
// width and height, which a Pen's square can't give them.
bool drawIcon(ImDrawList& dl, std::string_view name, ImVec2 min, ImVec2 max, ImU32 tint, const IconState& s) {
    const float w = max.x - min.x, h = max.y - min.y;
    if (name == "accelerator") {
        pedal(dl, min, max, tint, s.held, 4, true);
        return true;
    }
    if (name == "brake") {
        brakePedal(dl, min, max, tint, s.held);
        return true;
    }
    if (name == "left" || name == "right") {
        float r = std::min(w, h) * 0.22f;
        controlFace(dl, min, max, s.held, r);
        float side = std::min(w, h);
        // The face fills the rectangle, but the triangle is drawn in the largest centred square so
        // that it isn't stretched.
        Pen g{dl, ImVec2(min.x + (w - side) / 2, min.y + (h - side) / 2), side, s.held ? colour::kTextOnAccent : tint};
        if (name == "left") g.poly({{0.66f, 0.24f}, {0.66f, 0.76f}, {0.28f, 0.5f}});
        else g.poly({{0.34f, 0.24f}, {0.72f, 0.5f}, {0.34f, 0.76f}});
        return true;
    }
    if (name == "wheel") {
        float side = std::min(w, h);
        ImVec2 c((min.x + max.x) / 2, (min.y + max.y) / 2);
        dl.AddCircleFilled(c, side * 0.5f, colour::kPanel, 64);
        // Holding the wheel changes the colour of its rim; the wheel itself keeps the tint and
        // shows its state by turning.
        dl.AddCircle(c, side * 0.5f, s.held ? colour::kAccent : colour::kOutline, 64, 2);
        Pen g{dl, ImVec2(c.x - side / 2, c.y - side / 2), side, tint};
        wheel(g, s.turn);
        return true;
    }
    if (name == "lock") {  // a cover over a closed level with a padlock on it
        // The cover takes the caller's rounding, so its corners match those of the image it stands
        // for.
        dl.AddRectFilled(min, max, colour::rgba(0x161B26), s.rounding);
        float side = std::min(w, h) * 0.5f;
        Pen g{dl, ImVec2(min.x + (w - side) / 2, min.y + (h - side) / 2), side, tint};
        g.arc(0.5f, 0.42f, 0.2f, kPi, 2 * kPi, 0.1f);
        // Straight legs carry the half circle down from 0.42 to 0.5, just into the body that
        // starts at 0.48, so no gap shows.
        g.line({{0.3f, 0.42f}, {0.3f, 0.5f}}, 0.1f);
        g.line({{0.7f, 0.42f}, {0.7f, 0.5f}}, 0.1f);
        g.rect(0.2f, 0.48f, 0.8f, 0.92f, 0.08f);
        // A darker shade of the tint, so the keyhole suits whatever colour the lock has.
        const ImU32 hole = scaled(tint, 0.3f);
        g.circle(0.5f, 0.66f, 0.07f, hole);
        g.rect(0.47f, 0.66f, 0.53f, 0.8f, 0, hole);
        return true;
    }
    if (name == "road") {  // asphalt with a kerb on top, edge lines and a dashed centre line
        dl.AddRectFilled(min, max, tint);
        dl.AddRectFilled(min, ImVec2(max.x, min.y + h * 0.08f), colour::rgba(0xB8B8B0));
        // The road's measures come from its height, so a wider strip gets more dashes, not longer
        // ones.
        float edge = h * 0.04f;
        dl.AddRectFilled(ImVec2(min.x, min.y + h * 0.18f), ImVec2(max.x, min.y + h * 0.18f + edge),
                         colour::rgba(0xF4F4F0));
        dl.AddRectFilled(ImVec2(min.x, max.y - h * 0.1f - edge), ImVec2(max.x, max.y - h * 0.1f),
                         colour::rgba(0xF4F4F0));
        // At a height of 100 a dash is 50 long and the next starts 90 further on, leaving gaps of
        // 40; the first starts 12.5 from the left.
        float mid = min.y + h * 0.56f, dash = h * 0.5f;
        for (float x = min.x + dash * 0.25f; x < max.x; x += dash * 1.8f)
            dl.AddRectFilled(ImVec2(x, mid - edge / 2), ImVec2(x + dash, mid + edge / 2), colour::rgba(0xF2C230));
        return true;
    }
    if (name == "busy-bar") {  // a segment running along a track: work under way, amount unknown
        dl.AddRectFilled(min, max, colour::rgba(0xFFFFFF, 0x22), h / 2);
        // One run takes 1 / 0.7, about 1.4 seconds, and then starts again.
        float t = static_cast<float>(std::fmod(s.time * 0.7, 1.0));
        float seg = w * 0.3f;
        // Starts fully outside on the left and ends fully outside on the right: on a track 100
        // wide the segment of 30 goes from -30 to 100. The jump back is therefore out of sight,
        // and the clip below hides what sticks out.
        float x0 = min.x - seg + (w + seg) * t;
        dl.PushClipRect(min, max, true);
        dl.AddRectFilled(ImVec2(x0, min.y), ImVec2(x0 + seg, max.y), tint, h / 2);
        dl.PopClipRect();
        return true;
    }
    auto& icons = squareIcons();
    auto it = icons.find(name);
    if (it == icons.end()) return false;
    float side = std::min(w, h);
    // The rest of the icons share one centred square, so they keep their proportions in a
    // rectangle of any shape.
    Pen g{dl, ImVec2(min.x + (w - side) / 2, min.y + (h - side) / 2), side, tint};
    it->second(g, s);
    return true;
}

}  // namespace qv::ui
