// ImGui's draw data on the screen, each triangle with the cheapest program and state that paints it the same.
#include <epoxy/gl.h>

#include "window/UiRender.h"

#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "window/Shaders.h"

namespace qv::ui {

namespace {

// ImGui's own vertex layout and shading: the vertex colour times the font texture.
const char* const kUiVs = R"(layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColour;
void main() {
    vUv = aUv;
    vColour = aColour;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
}
)";
const char* const kUiTexturedFs = R"(uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColour;
out vec4 oColour;
void main() { oColour = vColour * texture(uTexture, vUv); }
)";
// A fill samples only the font texture's white texel (1.0 in every channel): its colour is the vertex colour.
const char* const kUiPlainFs = R"(in vec2 vUv;
in vec4 vColour;
out vec4 oColour;
void main() { oColour = vColour; }
)";

// Turning blending off and on again costs llvmpipe about what blending some 10,000 pixels does: a solid fill is
// drawn unblended only when it is larger than this (smaller ones are blended, which paints them the same).
constexpr float kSolidArea = 65536;
// A plain fill smaller than this goes with the glyphs beside it rather than into a draw call of its own.
constexpr float kPlainArea = 2048;

unsigned compile(unsigned type, const char* body) {
    const GLuint s = glCreateShader(type);
    const char* parts[2] = {gfx::kGlslHeader, body};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    return s;
}

unsigned link(const char* fs) {
    const GLuint p = glCreateProgram(), v = compile(GL_VERTEX_SHADER, kUiVs), f = compile(GL_FRAGMENT_SHADER, fs);
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    glDeleteShader(v);
    glDeleteShader(f);
    return p;
}

bool sameGroup(const UiRender::Run& r, ImTextureID texture, const ImVec4& clip) {
    return r.texture == texture && std::memcmp(&r.clip, &clip, sizeof clip) == 0;
}

}  // namespace

UiRender::UiRender(ImFontAtlas& fonts, bool reference) : fonts_(fonts), reference_(reference) {
    if (reference_) {
#ifdef __EMSCRIPTEN__
        ImGui_ImplOpenGL3_Init("#version 300 es");
#else
        ImGui_ImplOpenGL3_Init("#version 330");
#endif
        ImGui_ImplOpenGL3_NewFrame();  // its programs and the fonts' texture
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "quorvane";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;

    // The atlas's coverage alone, read as white with that alpha: what ImGui's RGBA copy of it holds, in a quarter
    // of the bytes to upload.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    fonts_.GetTexDataAsAlpha8(&pixels, &w, &h);
    glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    fonts_.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(fontTexture_)));

    textured_ = link(kUiTexturedFs);
    texturedProj_ = glGetUniformLocation(textured_, "uProj");
    glUseProgram(textured_);
    glUniform1i(glGetUniformLocation(textured_, "uTexture"), 0);
    glUseProgram(0);

    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ebo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

UiRender::~UiRender() {
    if (reference_) {
        ImGui_ImplOpenGL3_Shutdown();
        return;
    }
    fonts_.SetTexID(nullptr);
    glDeleteTextures(1, &fontTexture_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ebo_);
    glDeleteVertexArrays(1, &vao_);
    if (plain_) glDeleteProgram(plain_);
    glDeleteProgram(textured_);
}

// Every list's vertices and indices into one buffer each (one upload a frame), the commands cut into runs of one
// kind of triangle, and the runs that would cost more apart than together joined again.
void UiRender::collect(const ImDrawData& data) {
    vertices_.clear();
    indices_.clear();
    runs_.clear();
    counts_ = {};
    const ImVec2 white = fonts_.TexUvWhitePixel;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImDrawList& list = *data.CmdLists[l];
        const auto base = static_cast<unsigned>(vertices_.size());
        vertices_.insert(vertices_.end(), list.VtxBuffer.begin(), list.VtxBuffer.end());
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback) continue;  // the game's UI adds none
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset;
            for (unsigned t = 0; t + 2 < cmd.ElemCount; t += 3) {
                const ImDrawVert* tri[3] = {v + idx[t], v + idx[t + 1], v + idx[t + 2]};
                unsigned alphaMin = 255, alphaMax = 0;
                bool plain = true;
                for (const ImDrawVert* p : tri) {
                    const unsigned a = (p->col >> IM_COL32_A_SHIFT) & 0xFF;
                    alphaMin = std::min(alphaMin, a);
                    alphaMax = std::max(alphaMax, a);
                    plain = plain && p->uv.x == white.x && p->uv.y == white.y;
                }
                if (alphaMax == 0) {  // blends to what is under it
                    ++counts_.skipped;
                    continue;
                }
                const Kind kind = !plain ? Kind::textured : alphaMin == 255 ? Kind::solid : Kind::blended;
                (kind == Kind::solid ? counts_.solid : kind == Kind::blended ? counts_.blended : counts_.textured)++;
                const auto first = static_cast<unsigned>(indices_.size());
                if (runs_.empty() || runs_.back().kind != kind || !sameGroup(runs_.back(), cmd.TextureId, cmd.ClipRect))
                    runs_.push_back({kind, cmd.TextureId, cmd.ClipRect, first, 0, 0, ~0u, 0});
                Run& run = runs_.back();
                run.count += 3;
                run.area += std::abs((tri[1]->pos.x - tri[0]->pos.x) * (tri[2]->pos.y - tri[0]->pos.y) -
                                     (tri[2]->pos.x - tri[0]->pos.x) * (tri[1]->pos.y - tri[0]->pos.y)) *
                            0.5f;
                for (int k = 0; k < 3; ++k) {
                    const unsigned i = base + cmd.VtxOffset + idx[t + k];
                    indices_.push_back(i);
                    run.low = std::min(run.low, i);
                    run.high = std::max(run.high, i);
                }
            }
        }
    }
    // Llvmpipe compiles a program's code for each blend state at its first draw: the first picture is drawn as
    // ImGui's back end draws it, with one (a first start's picture comes some 60 ms sooner), the cheaper ones
    // from the next frame on.
    for (Run& r : runs_)
        if (!plain_ || (r.kind == Kind::solid && r.area < kSolidArea)) r.kind = plain_ ? Kind::blended : Kind::textured;
    join();
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& r = runs_[i];
        if (r.kind != Kind::blended || r.area >= kPlainArea) continue;
        const auto textured = [&](const Run& o) { return o.kind == Kind::textured && sameGroup(o, r.texture, r.clip); };
        if ((i > 0 && textured(runs_[i - 1])) || (i + 1 < runs_.size() && textured(runs_[i + 1])))
            r.kind = Kind::textured;
    }
    join();
}

// Each run into the one before it when both are drawn alike.
void UiRender::join() {
    std::size_t out = 0;
    for (const Run& r : runs_) {
        if (out > 0) {
            Run& last = runs_[out - 1];
            if (last.kind == r.kind && sameGroup(last, r.texture, r.clip) && last.first + last.count == r.first) {
                last.count += r.count;
                last.area += r.area;
                last.low = std::min(last.low, r.low);
                last.high = std::max(last.high, r.high);
                continue;
            }
        }
        runs_[out++] = r;
    }
    runs_.resize(out);
}

void UiRender::draw(const ImDrawData& data) {
    if (reference_) {
        ImGui_ImplOpenGL3_RenderDrawData(const_cast<ImDrawData*>(&data));
        return;
    }
    const ImVec2 at = data.DisplayPos, scale = data.FramebufferScale;
    const float fbW = data.DisplaySize.x * scale.x, fbH = data.DisplaySize.y * scale.y;
    if (fbW <= 0 || fbH <= 0) return;
    if (!plain_ && drawn_) {
        plain_ = link(kUiPlainFs);
        plainProj_ = glGetUniformLocation(plain_, "uProj");
    }
    drawn_ = true;
    collect(data);
    if (runs_.empty()) return;

    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(ImDrawVert)), vertices_.data(),
                 GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(unsigned)), indices_.data(),
                 GL_STREAM_DRAW);

    glViewport(0, 0, static_cast<GLsizei>(fbW), static_cast<GLsizei>(fbH));
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    const float l = at.x, r = at.x + data.DisplaySize.x, t = at.y, b = at.y + data.DisplaySize.y;
    const float proj[16] = {2 / (r - l),       0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -1, 0, (r + l) / (l - r),
                            (t + b) / (b - t), 0, 1};
    if (plain_) {
        glUseProgram(plain_);
        glUniformMatrix4fv(plainProj_, 1, GL_FALSE, proj);
    }
    glUseProgram(textured_);
    glUniformMatrix4fv(texturedProj_, 1, GL_FALSE, proj);

    GLuint program = textured_;
    bool blend = true;
    ImTextureID texture = nullptr;
    for (const Run& run : runs_) {
        const float x0 = std::max(0.0f, (run.clip.x - at.x) * scale.x),
                    y0 = std::max(0.0f, (run.clip.y - at.y) * scale.y),
                    x1 = std::min(fbW, (run.clip.z - at.x) * scale.x),
                    y1 = std::min(fbH, (run.clip.w - at.y) * scale.y);
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(static_cast<GLint>(x0), static_cast<GLint>(fbH - y1), static_cast<GLsizei>(x1 - x0),
                  static_cast<GLsizei>(y1 - y0));
        if (const GLuint want = run.kind == Kind::textured ? textured_ : plain_; want != program)
            glUseProgram(program = want);
        if (const bool want = run.kind != Kind::solid; want != blend) {
            if (want) glEnable(GL_BLEND);
            else glDisable(GL_BLEND);
            blend = want;
        }
        if (run.kind == Kind::textured && run.texture != texture) {
            texture = run.texture;
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(texture)));
        }
        glDrawRangeElements(GL_TRIANGLES, run.low, run.high, static_cast<GLsizei>(run.count), GL_UNSIGNED_INT,
                            reinterpret_cast<const void*>(static_cast<std::size_t>(run.first) * sizeof(unsigned)));
        ++counts_.draws;
    }

    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace qv::ui
