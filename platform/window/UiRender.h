#pragma once
// Puts ImGui's draw data on the screen, made cheap for a software rasteriser (Mesa's llvmpipe) where every pixel
// of the UI costs CPU time: a fill that samples only the font's white texel is drawn without the texture, a large
// one of solid colour without blending, one fully transparent not at all. The triangles keep ImGui's order and
// each is painted exactly as ImGui's own back end paints it.
#include <vector>

#include <imgui.h>

namespace qv::ui {

class UiRender {
public:
    // With the GL context current: makes the atlas's texture. `reference`: everything through ImGui's own back end
    // instead (the picture this one must match).
    explicit UiRender(ImFontAtlas& fonts, bool reference = false);
    ~UiRender();
    UiRender(const UiRender&) = delete;
    UiRender& operator=(const UiRender&) = delete;

    // Into the bound framebuffer, at the draw data's size times its framebuffer scale.
    void draw(const ImDrawData& data);

    // What the last draw did: its draw calls, and its triangles by how they were drawn.
    struct Counts {
        int draws = 0;
        long solid = 0, blended = 0, textured = 0, skipped = 0;
    };
    const Counts& counts() const { return counts_; }

    // Triangles in a row of one command, drawn by one draw call; the kinds from the cheapest to the dearest, each
    // able to draw what the ones before it draw.
    enum class Kind { solid, blended, textured };
    struct Run {
        Kind kind;
        ImTextureID texture;
        ImVec4 clip;
        unsigned first, count;  // in the frame's index buffer
        float area;             // in the window's pixels
        unsigned low, high;     // the lowest and highest vertex it uses
    };

private:
    void collect(const ImDrawData& data);
    void join();

    ImFontAtlas& fonts_;
    bool reference_;
    unsigned fontTexture_ = 0;
    unsigned plain_ = 0, textured_ = 0;  // programs; the plain one made after the first picture
    bool drawn_ = false;
    int plainProj_ = -1, texturedProj_ = -1;
    unsigned vao_ = 0, vbo_ = 0, ebo_ = 0;
    std::vector<ImDrawVert> vertices_;
    std::vector<unsigned> indices_;
    std::vector<Run> runs_;
    Counts counts_;
};

}  // namespace qv::ui
