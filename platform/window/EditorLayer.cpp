// The level editor's window layer: what the editor model holds, drawn with the UI library, and the mouse and keys.
#include "window/EditorLayer.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/Engine.h"
#include "core/Text.h"
#include "edit/Fields.h"
#include "edit/SceneText.h"
#include "physics/Physics.h"
#include "render/Model.h"

namespace qv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The UI's font is sized for the game's big buttons; the editor's panels want more lines.
constexpr float kFontScale = 0.5f;
constexpr unsigned kZone = IM_COL32(255, 160, 40, 230);
constexpr unsigned kPicked = IM_COL32(255, 255, 255, 255);
constexpr unsigned kChain = IM_COL32(80, 220, 255, 230);
// Both tables share one index, 0 right, 1 up, 2 forward, and dragAxis_ holds the same index.
// Reordering one table alone would give a handle the colour of another axis.
constexpr unsigned kAxes[3] = {IM_COL32(235, 70, 70, 255), IM_COL32(90, 220, 90, 255), IM_COL32(80, 140, 255, 255)};
const Vec3 kAxisDirs[3] = {Vec3::right(), Vec3::up(), Vec3::forward()};

// Takes up to three numbers and fills each missing place with `fallback`, so a short or empty list
// is accepted: {2, 3} with fallback 1 gives (2, 3, 1). drawScene passes 0 for centres and 1 for
// sizes.
Vec3 vecOf(const std::vector<float>& v, double fallback) {
    return {v.size() > 0 ? v[0] : fallback, v.size() > 1 ? v[1] : fallback, v.size() > 2 ? v[2] : fallback};
}

// Rounds to the nearest multiple of `grid`; a grid of 0 or less means snapping is off and returns
// `v` as it is. With a grid of 0.5, 1.3 becomes 2.6 steps, rounds to 3 and gives 1.5.
double snapTo(double v, double grid) { return grid > 0 ? std::round(v / grid) * grid : v; }

// Distance from the point to the nearest point of the segment, not of the endless line: `t` is the
// place along it, clamped to its ends. For the segment (0,0)-(10,0), the point (5,3) has t 0.5 and
// distance 3, while (14,3) has t 1.4, cut to 1, and distance 5. A segment of no length takes t 0
// and measures to its start.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    float t = l2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / l2 : 0;
    t = std::clamp(t, 0.0f, 1.0f);
    const float cx = ax + t * dx - px, cy = ay + t * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

}  // namespace

EditorLayer::EditorLayer(Engine& engine) : engine_(engine) {}

// Looks the editor up with findSystem and counts a null result as not editing, so the question can
// be asked when there is no editor system.
bool EditorLayer::active() const {
    const Editor* e = engine_.findSystem<Editor>();
    return e && e->editing();
}

// The edits made by mouse, keys and panels pass through here as JSON lines. Camera moves, the
// handle mode and the drag preview do not: they change their state directly.
void EditorLayer::act(const json& line) { Editor::of(engine_).act(line); }

// Built from the editor camera's present state at each call, so a camera move made in handleEvent
// or draw shows in the next view asked for.
View EditorLayer::view() const {
    const EditCamera& c = Editor::of(engine_).camera();
    View v;
    v.position = c.position;
    v.rotation = c.rotation();
    v.fieldOfView = c.fieldOfView;
    v.camera = "editor";
    v.valid = true;
    return v;
}

// The ray depends on width_ and height_, so handleEvent or draw must have stored the window's size
// first. A click that hits nothing still sends a pick line, one that names no object.
void EditorLayer::pickAt(float x, float y, bool part) {
    Editor& ed = Editor::of(engine_);
    Vec3 o, d;
    ed.camera().ray(x, y, width_, height_, o, d);
    SceneObject* hit = ed.hit(o, d, nullptr, part);
    // Recorded as the object picked, so a replay picks it whatever its camera.
    if (hit) act({{"edit", "pick"}, {"object", hit->path()}});
    else act({{"edit", "pick"}});
}

// Returns true when the editor has taken the event. Outside editing only F2 is taken; while
// editing, mouse, key, text and finger events are taken even when they change nothing, so that the
// caller can keep them from the game.
bool EditorLayer::handleEvent(const SDL_Event& e, int windowWidth, int windowHeight) {
    // A size of at least 1 keeps project() from dividing by a zero height when it works out the
    // aspect.
    width_ = std::max(1, windowWidth);
    height_ = std::max(1, windowHeight);
    Editor& ed = Editor::of(engine_);
    // Tested before the check for editing because this key also enters the editor. Repeats are
    // left out, or holding the key would switch back and forth.
    if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F2 && !e.key.repeat) {
        if (ed.editing()) act({{"edit", "resume"}});
        else act({{"edit", "open"}});
        return true;
    }
    if (!ed.editing()) return false;
    const ImGuiIO& io = ImGui::GetIO();
    EditCamera& cam = ed.camera();
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN: {
            const float x = static_cast<float>(e.button.x), y = static_cast<float>(e.button.y);
            // A press over a panel ends here, so it neither picks an object behind the panel nor
            // starts a drag. The rectangles in onPanel are those of the last panels drawn.
            if (io.WantCaptureMouse || onPanel(x, y)) return true;
            const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
            if (e.button.button == SDL_BUTTON_RIGHT) (shift ? panning_ : orbiting_) = true;
            if (e.button.button == SDL_BUTTON_MIDDLE) panning_ = true;
            if (e.button.button == SDL_BUTTON_LEFT) {
                // The handles get the click before the scene does; otherwise a press on a handle
                // lying over another object would pick that object.
                dragAxis_ = handleAt(x, y);
                if (dragAxis_ >= 0) {
                    // Not null here: handleAt gives an axis only when an object is picked. The
                    // local position and turn are kept to restore on release, the world position
                    // to measure the drag from.
                    SceneObject* o = ed.picked();
                    dragStart_ = o->localPosition();
                    dragFrom_ = o->position();
                    dragTurn_ = o->localRotation();
                    // Starts at the value that changes nothing, a factor of 1 or a turn of 0, so a
                    // press released without moving sends no line.
                    dragAmount_ = handles_ == Handles::scale ? 1.0 : 0.0;
                    mouseX_ = x;
                    mouseY_ = y;
                } else {
                    pickAt(x, y, (SDL_GetModState() & KMOD_ALT) != 0);
                }
            }
            mouseX_ = x;
            mouseY_ = y;
            return true;
        }
        case SDL_MOUSEMOTION: {
            const float x = static_cast<float>(e.motion.x), y = static_cast<float>(e.motion.y);
            const float dx = x - mouseX_, dy = y - mouseY_;
            // Free movement keeps the last position fresh, which the wheel uses for its panel
            // test. Orbiting and panning refresh it themselves after each step. A handle drag
            // leaves it at the press, so its travel is the whole distance since then and rounding
            // to the grid does not build up.
            if (!orbiting_ && !panning_ && dragAxis_ < 0) mouseX_ = x, mouseY_ = y;
            if (orbiting_) {
                // A quarter of a unit per pixel: 40 pixels sideways add 10 to the yaw. Pitch stops
                // at 89 either way, short of looking straight up or down.
                cam.yaw += dx * 0.25;
                cam.pitch = std::clamp(cam.pitch + dy * 0.25, -89.0, 89.0);
                mouseX_ = x, mouseY_ = y;
            } else if (panning_) {
                // Pans faster from higher up: at height 100 a pixel is 0.05 + 0.2 = 0.25 m, so 10
                // pixels move 2.5 m. The camera goes against the mouse, which makes the scene
                // follow it.
                const double k = 0.05 + std::abs(cam.position.y) * 0.002;
                const Quat q = cam.rotation();
                cam.position = cam.position - q.rotate(Vec3::right()) * (dx * k) + q.rotate(Vec3::up()) * (dy * k);
                mouseX_ = x, mouseY_ = y;
            } else if (dragAxis_ >= 0) {
                SceneObject* o = ed.picked();
                // The picked object can go away in the middle of a drag, for example by the delete
                // key. The drag then ends here and the button's release sends nothing.
                if (!o) {
                    dragAxis_ = -1;
                    return true;
                }
                // The mouse's travel along the handle's line on screen, in metres along its axis.
                const double len = (cam.position - dragFrom_).length() * 0.15;
                float ax = 0, ay = 0, bx = 0, by = 0;
                // Both ends of the handle must be in front of the camera to give a line on screen;
                // when one is not, this motion leaves the preview as it was.
                if (project(dragFrom_, ax, ay) && project(dragFrom_ + kAxisDirs[dragAxis_] * len, bx, by)) {
                    const float sx = bx - ax, sy = by - ay, l2 = sx * sx + sy * sy;
                    // An axis pointing almost at the camera shrinks to a pixel or less on screen.
                    // Dividing by that would turn a tiny mouse movement into a huge one, so such
                    // motion is ignored.
                    if (l2 > 1) {
                        // Projects the mouse's travel onto the handle's line and scales it to
                        // metres. With a handle 100 pixels long on screen and 3 m in the scene, 50
                        // pixels along it give 50 * 100 / 10000 * 3 = 1.5 m; travel across the
                        // line counts for nothing.
                        const double along = ((x - mouseX_) * sx + (y - mouseY_) * sy) / l2 * len;
                        const double g = ed.grid();
                        if (handles_ == Handles::move) {
                            Vec3 world = dragFrom_ + kAxisDirs[dragAxis_] * along;
                            // The handle runs along a world axis but the position is set in the
                            // parent's frame, so the shift is turned by the inverse of the
                            // parent's rotation. An object without a parent uses no turn.
                            const Quat parent = o->parent() ? o->parent()->rotation() : Quat{};
                            Vec3 local = dragStart_ + parent.inverse().rotate(world - dragFrom_);
                            // Snapping works on the local coordinates, and on all three of them,
                            // not just on the shift along the dragged axis.
                            local = {snapTo(local.x, g), snapTo(local.y, g), snapTo(local.z, g)};
                            o->setLocalPosition(local);  // shown while dragging; the move is made on release
                        } else if (handles_ == Handles::rotate) {
                            // Dragging by the handle's full length turns 90 degrees. With the grid
                            // on the turn goes in steps of 15: 0.4 of the length is 36 degrees,
                            // which becomes 30.
                            dragAmount_ = snapTo(along / len * 90.0, g > 0 ? 15.0 : 0.0);
                            // Starts from the turn held at the press, not from the present one;
                            // otherwise each motion event would add the whole amount again.
                            const Vec3 e =
                                (Quat::axisAngle(kAxisDirs[dragAxis_], dragAmount_) * dragTurn_).eulerDegrees();
                            o->setLocalRotation(Quat::euler(e));  // shown while turning
                        } else {
                            // Half a handle's length outwards gives a factor of 1.5. Pulling
                            // inwards stops at 0.05, so the factor cannot reach zero or turn
                            // negative; with the grid on it goes in tenths, from 0.1 up. The
                            // object itself is not changed until release, unlike in the other two
                            // modes.
                            dragAmount_ = std::max(0.05, 1.0 + along / len);
                            if (g > 0) dragAmount_ = std::max(0.1, std::round(dragAmount_ * 10) / 10);
                        }
                    }
                }
            }
            return true;
        }
        case SDL_MOUSEBUTTONUP: {
            // Clears both, because Shift may have been pressed or let go since the button went
            // down and the press may have started either one.
            if (e.button.button == SDL_BUTTON_RIGHT) orbiting_ = panning_ = false;
            if (e.button.button == SDL_BUTTON_MIDDLE) panning_ = false;
            if (e.button.button == SDL_BUTTON_LEFT && dragAxis_ >= 0) {
                const int axis = dragAxis_;
                dragAxis_ = -1;
                if (SceneObject* o = ed.picked()) {
                    // What was shown while dragging is put back, and the change made as one line.
                    const Vec3 to = o->localPosition();
                    // The rotate line gives an amount to turn by, not a final rotation, so the
                    // object must be back at its starting turn or the previewed turn would count
                    // twice.
                    o->setLocalPosition(dragStart_);
                    o->setLocalRotation(dragTurn_);
                    // An object released where it started sends no line, so a mere click on a
                    // handle is not an edit.
                    if (handles_ == Handles::move && !(to == dragStart_)) {
                        act({{"edit", "move"}, {"to", {to.x, to.y, to.z}}});
                    } else if (handles_ == Handles::rotate && dragAmount_ != 0) {
                        Vec3 by;
                        (axis == 0 ? by.x : axis == 1 ? by.y : by.z) = dragAmount_;
                        act({{"edit", "rotate"}, {"by", {by.x, by.y, by.z}}});
                    } else if (handles_ == Handles::scale && dragAmount_ != 1) {
                        // The other two axes stay at 1, the factor that changes nothing: dragging
                        // the forward handle to 1.3 sends (1, 1, 1.3).
                        Vec3 by{1, 1, 1};
                        (axis == 0 ? by.x : axis == 1 ? by.y : by.z) = dragAmount_;
                        act({{"edit", "scale"}, {"by", {by.x, by.y, by.z}}});
                    }
                }
            }
            return true;
        }
        case SDL_MOUSEWHEEL:
            // The wheel is tested at the mouse position kept from earlier events, so scrolling
            // over a panel does not zoom the scene.
            if (io.WantCaptureMouse || onPanel(mouseX_, mouseY_)) return true;
            // A notch moves the camera along its view, further from higher up: 4 m at height 0, 4
            // + 6 = 10 m at height 60.
            cam.position = cam.position + cam.forward() * (e.wheel.y * (4.0 + std::abs(cam.position.y) * 0.1));
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const bool down = e.type == SDL_KEYDOWN;
            const SDL_Keycode k = e.key.keysym.sym;
            // While a text field has the keyboard, letters belong to it: without this, typing
            // would fly the camera and Delete would remove the picked object.
            if (io.WantTextInput) return true;
            const char* keys = "wsadqe";
            // The place of a letter in this string is its index in fly_ and must match the order
            // of `moves` in draw(). SDL's codes for keys without a character lie far above 127 and
            // are kept out of strchr, and the test of `k` rules out 0, for which strchr would find
            // the string's end.
            if (const char* at = k < 128 ? std::strchr(keys, static_cast<int>(k)) : nullptr; at && k)
                fly_[at - keys] = down;
            // Flying needs both press and release and is dealt with above; the shortcuts below run
            // once per press. Without the repeat test, holding Ctrl+D would go on duplicating.
            if (!down || e.key.repeat) return true;
            const bool ctrl = (SDL_GetModState() & KMOD_CTRL) != 0;
            // The Shift form comes first because the plain F5 test below would match it as well.
            if (k == SDLK_F5 && (SDL_GetModState() & KMOD_SHIFT)) act({{"edit", "play"}, {"here", true}});
            else if (k == SDLK_F5) act({{"edit", "play"}});
            else if (ctrl && k == SDLK_z) act({{"edit", (SDL_GetModState() & KMOD_SHIFT) ? "redo" : "undo"}});
            else if (ctrl && k == SDLK_y) act({{"edit", "redo"}});
            else if (ctrl && k == SDLK_s) act({{"edit", "save"}});
            else if (ctrl && k == SDLK_d) act({{"edit", "duplicate"}});
            else if (k == SDLK_DELETE) act({{"edit", "delete"}});
            else if (k == SDLK_g) act({{"edit", "snap"}, {"grid", ed.grid() > 0 ? 0.0 : 1.0}});
            else if (k == SDLK_1) handles_ = Handles::move;
            else if (k == SDLK_2) handles_ = Handles::rotate;
            else if (k == SDLK_3) handles_ = Handles::scale;
            return true;
        }
        case SDL_MULTIGESTURE:
            // Two fingers: pinch to zoom, move together to pan.
            cam.position = cam.position + cam.forward() * (e.mgesture.dDist * 400.0);
            return true;
        // Reported as handled, though nothing is done with them here, so that text and touches are
        // not passed on while editing.
        case SDL_TEXTINPUT:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: return true;
        default: return false;
    }
}

// Turns a world point into window pixels by moving it into the camera's frame and dividing by
// depth. In a 1280x720 window with a field of view of 90, a point 5 up and 10 ahead lands at (640,
// 180). The field of view is vertical, so only x is divided by the aspect. Points beyond the
// window's edges still succeed, with coordinates outside it.
bool EditorLayer::project(const Vec3& p, float& x, float& y) const {
    const EditCamera& c = Editor::of(engine_).camera();
    const Quat inv = c.rotation().inverse();
    const Vec3 v = inv.rotate(p - c.position);
    // At or behind the camera the division by depth would fail or mirror the point. On false, `x`
    // and `y` are left unset, so callers must test the result before using them.
    if (v.z < 0.1) return false;
    const double t = std::tan(deg2rad(c.fieldOfView) / 2);
    const double aspect = static_cast<double>(width_) / height_;
    x = static_cast<float>((v.x / (v.z * t * aspect) + 1) * 0.5 * width_);
    y = static_cast<float>((1 - v.y / (v.z * t)) * 0.5 * height_);
    return true;
}

void EditorLayer::line3(const Vec3& a, const Vec3& b, unsigned colour, float thickness) const {
    // Cut at the near plane so a line passing behind the camera is still drawn in front of it.
    const EditCamera& c = Editor::of(engine_).camera();
    const Quat inv = c.rotation().inverse();
    Vec3 va = inv.rotate(a - c.position), vb = inv.rotate(b - c.position);
    // Larger than the 0.1 that project() asks for, so an end cut at this depth still passes its
    // test despite rounding.
    constexpr double kNear = 0.2;
    if (va.z < kNear && vb.z < kNear) return;
    Vec3 pa = a, pb = b;
    // Moves the hidden end along the line up to the near depth. With depths of -1 at `a` and 3 at
    // `b`, the fraction is 1.2 / 4 = 0.3 of the way to `b`. The divisor cannot be zero: one end is
    // nearer than kNear and, after the return above, the other is not.
    if (va.z < kNear) pa = a + (b - a) * ((kNear - va.z) / (vb.z - va.z));
    if (vb.z < kNear) pb = b + (a - b) * ((kNear - vb.z) / (va.z - vb.z));
    float ax, ay, bx, by;
    if (!project(pa, ax, ay) || !project(pb, bx, by)) return;
    // The background list lies under the UI's windows, so scene lines do not cover the panels.
    ImGui::GetBackgroundDrawList()->AddLine(ImVec2(ax, ay), ImVec2(bx, by), colour, thickness);
}

void EditorLayer::drawBox(const SceneObject& o, const Vec3& centre, const Vec3& size, unsigned colour,
                          float thickness) const {
    // Centre and size are in the object's own frame; toWorld carries each corner out, so the box
    // follows the object's transform.
    const Vec3 h = size * 0.5;
    Vec3 corner[8];
    // The three bits of a corner's number choose its sides: bit 1 for x, 2 for y, 4 for z. Corner
    // 5 is therefore at +x, -y, +z.
    for (int i = 0; i < 8; ++i)
        corner[i] = o.toWorld(centre + Vec3{i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z});
    // An edge joins two corners that differ in one bit. Drawing only from the corner where the bit
    // is clear gives each of the 12 edges once: corner 0 goes to 1, 2 and 4, corner 7 starts none.
    for (int i = 0; i < 8; ++i)
        for (int bit : {1, 2, 4})
            if (!(i & bit)) line3(corner[i], corner[i | bit], colour, thickness);
}

void EditorLayer::drawScene() {
    Editor& ed = Editor::of(engine_);
    SceneObject* root = ed.root();
    if (!root) return;
    // Trigger volumes as wire boxes.
    eachDescendant(*root, [&](SceneObject& o) {
        if (!o.shownInHierarchy()) return Walk::skip;
        for (auto& c : o.components())
            if (auto* b = dynamic_cast<CollisionBox*>(c.get()); b && b->trigger)
                drawBox(o, vecOf(b->center, 0), vecOf(b->size, 1), kZone, 1.5f);
        return Walk::into;
    });
    // Which zone arms which, as arrows.
    for (auto& [from, to] : ed.chain()) {
        // Raised by 1.5 m at both ends, so the arrows run above the objects' own positions.
        const Vec3 a = from->position() + Vec3{0, 1.5, 0}, b = to->position() + Vec3{0, 1.5, 0};
        line3(a, b, kChain, 2.5f);
        float ax, ay, bx, by;
        if (project(a, ax, ay) && project(b, bx, by)) {
            const float dx = bx - ax, dy = by - ay, l = std::sqrt(dx * dx + dy * dy);
            // Zones that land on the same pixel give no direction for the arrow's head, and the
            // division by the length would fail.
            if (l > 1) {
                // The head reaches 16 pixels back from the tip and 8 to each side. For an arrow
                // pointing right at (100, 50), its other corners are (84, 58) and (84, 42).
                const float ux = dx / l, uy = dy / l;
                ImGui::GetBackgroundDrawList()->AddTriangleFilled(ImVec2(bx, by),
                                                                  ImVec2(bx - ux * 16 - uy * 8, by - uy * 16 + ux * 8),
                                                                  ImVec2(bx - ux * 16 + uy * 8, by - uy * 16 - ux * 8),
                                                                  kChain);
            }
        }
    }
    // The picked object: the boxes of its shapes, its parts' too.
    if (SceneObject* p = ed.picked()) {
        auto outline = [&](SceneObject& o) {
            // A terrain model gets no box; other models and collision boxes are outlined from
            // their own centre and size.
            for (auto& c : o.components()) {
                if (auto* m = dynamic_cast<Model*>(c.get()); m && m->shape != kTerrainShape)
                    drawBox(o, vecOf(m->offset, 0), vecOf(m->size, 1), kPicked, 1.0f);
                else if (auto* b = dynamic_cast<CollisionBox*>(c.get()))
                    drawBox(o, vecOf(b->center, 0), vecOf(b->size, 1), kPicked, 1.0f);
            }
        };
        outline(*p);
        eachDescendant(*p, outline);
        drawHandles();
    }
}

void EditorLayer::drawHandles() {
    SceneObject* p = Editor::of(engine_).picked();
    if (!p) return;
    // The length is 0.15 of the camera's distance, which keeps the handles about the same size on
    // screen. During a drag that distance is taken from the starting point, as in handleEvent, so
    // the length does not change as the object moves.
    const Vec3 at = dragAxis_ >= 0 ? dragFrom_ : p->position();
    const double len = (Editor::of(engine_).camera().position - at).length() * 0.15;
    float ax, ay;
    if (!project(p->position(), ax, ay)) return;
    for (int i = 0; i < 3; ++i) {
        float bx, by;
        // An axis whose tip is not in front of the camera is left out, while the others are still
        // drawn.
        if (!project(p->position() + kAxisDirs[i] * len, bx, by)) continue;
        ImDrawList& dl = *ImGui::GetForegroundDrawList();
        dl.AddLine(ImVec2(ax, ay), ImVec2(bx, by), kAxes[i], dragAxis_ == i ? 6.0f : 4.0f);
        // The tip's shape tells the mode: a triangle moves, a ring turns, a square scales.
        if (handles_ == Handles::move)
            dl.AddTriangleFilled(ImVec2(bx, by - 8), ImVec2(bx - 7, by + 6), ImVec2(bx + 7, by + 6), kAxes[i]);
        else if (handles_ == Handles::rotate) dl.AddCircle(ImVec2(bx, by), 8, kAxes[i], 16, 3);
        else dl.AddRectFilled(ImVec2(bx - 6, by - 6), ImVec2(bx + 6, by + 6), kAxes[i]);
    }
}

// Gives the index of the nearest handle within 9 pixels, or -1. It measures the same lines that
// drawHandles draws, so a change of length there must be made here too. Distances of 12, 6 and 4
// give axis 2; at equal distances the earlier axis stays.
int EditorLayer::handleAt(float x, float y) const {
    SceneObject* p = Editor::of(engine_).picked();
    if (!p) return -1;
    const double len = (Editor::of(engine_).camera().position - p->position()).length() * 0.15;
    float ax, ay;
    if (!project(p->position(), ax, ay)) return -1;
    int best = -1;
    float bestD = 9;
    for (int i = 0; i < 3; ++i) {
        float bx, by;
        if (!project(p->position() + kAxisDirs[i] * len, bx, by)) continue;
        const float d = segmentDistance(x, y, ax, ay, bx, by);
        if (d < bestD) bestD = d, best = i;
    }
    return best;
}

void EditorLayer::draw(int windowWidth, int windowHeight, double realDt) {
    width_ = std::max(1, windowWidth);
    height_ = std::max(1, windowHeight);
    Editor& ed = Editor::of(engine_);
    EditCamera& cam = ed.camera();
    const Quat q = cam.rotation();
    // The distance for this frame, not a rate: 20 m a second, so a frame of 0.05 s moves 1 m, or 4
    // m with Shift.
    const double speed = 20 * realDt * ((SDL_GetModState() & KMOD_SHIFT) ? 4 : 1);
    // In the order of the keys "wsadqe": forward, back, left, right, down, up. The first four
    // follow the camera's view, while down and up follow the world. Keys held together add up, and
    // opposite ones cancel.
    const Vec3 moves[6] = {q.rotate(Vec3::forward()),
                           -q.rotate(Vec3::forward()),
                           -q.rotate(Vec3::right()),
                           q.rotate(Vec3::right()),
                           -Vec3::up(),
                           Vec3::up()};
    for (int i = 0; i < 6; ++i)
        if (fly_[i]) cam.position = cam.position + moves[i] * speed;
    drawScene();
    panels();
}

// ---- the panels ----

void EditorLayer::notePanel() {
    // Reads the UI window being built, so it must be called between that window's Begin and End.
    const ImVec2 p = ImGui::GetWindowPos(), s = ImGui::GetWindowSize();
    panels_.push_back({p.x, p.y, p.x + s.x, p.y + s.y});
}

bool EditorLayer::onPanel(float x, float y) const {
    // The left and top edges belong to a panel, the right and bottom ones do not: a panel from 0
    // to 250 holds 249 but not 250.
    for (const Rect& r : panels_)
        if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) return true;
    return false;
}

void EditorLayer::panels() {
    // Filled again by each panel's notePanel. The toolbar must come first because the tree and the
    // inspector place themselves under the bar's bottom edge, which it measures.
    panels_.clear();
    toolbar();
    tree();
    inspector();
    keptEdits();
}

// After the panels: a modal open before a window's first appearance trips the UI library.
void EditorLayer::keptEdits() {
    Editor& ed = Editor::of(engine_);
    const auto& t = ed.target();
    // Edits kept when a run ended unsaved: offered once per opening; "Later" leaves the file for the next one.
    if (ed.recoveryOffered() && !recoveryAsked_) {
        // Remembers that the question was put; without it the popup would open again on the frame
        // after "Later".
        recoveryAsked_ = true;
        ImGui::OpenPopup("Unsaved edits");
    }
    // Once the offer is gone the memory is cleared, so a later offer is put again.
    if (!ed.recoveryOffered()) recoveryAsked_ = false;
    if (ImGui::BeginPopupModal("Unsaved edits", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::SetWindowFontScale(kFontScale);
        ImGui::Text("Unsaved edits of %s were kept when the game last ended,", t ? t->title.c_str() : "");
        ImGui::Text("in %s.", ed.recoveryPath().filename().string().c_str());
        if (ImGui::Button("Take them back")) {
            act({{"edit", "recover"}});
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Drop them")) {
            act({{"edit", "discard"}});
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Later")) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

void EditorLayer::toolbar() {
    Editor& ed = Editor::of(engine_);
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width_), 0), ImGuiCond_Always);
    ImGui::Begin("##editor-bar", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetWindowFontScale(kFontScale);
    notePanel();
    const auto& t = ed.target();
    ImGui::Text("Editing %s  %s%s", t ? t->title.c_str() : "-", t ? t->file.c_str() : "", ed.dirty() ? "  *" : "");
    ImGui::SameLine();
    if (ImGui::Button("Play (F5)")) act({{"edit", "play"}});
    ImGui::SameLine();
    if (ImGui::Button("Play from here (Shift+F5)")) act({{"edit", "play"}, {"here", true}});
    ImGui::SameLine();
    if (ImGui::Button("Resume (F2)")) act({{"edit", "resume"}});
    ImGui::SameLine();
    if (ImGui::Button("Save")) act({{"edit", "save"}});
    ImGui::SameLine();
    if (ImGui::Button("Undo")) act({{"edit", "undo"}});
    ImGui::SameLine();
    if (ImGui::Button("Redo")) act({{"edit", "redo"}});
    // The buttons work on a number: 0, 1 and 2 must stay the values of move, rotate and scale in
    // Handles, since the choice is cast straight back.
    int mode = static_cast<int>(handles_);
    ImGui::RadioButton("move (1)", &mode, 0);
    ImGui::SameLine();
    ImGui::RadioButton("turn (2)", &mode, 1);
    ImGui::SameLine();
    ImGui::RadioButton("scale (3)", &mode, 2);
    handles_ = static_cast<Handles>(mode);
    ImGui::SameLine();
    // The checkbox works on a copy; the grid itself changes through the line sent, and the copy is
    // read anew on the next frame.
    bool snap = ed.grid() > 0;
    if (ImGui::Checkbox("Grid 1 m (G)", &snap)) act({{"edit", "snap"}, {"grid", snap ? 1.0 : 0.0}});
    ImGui::SameLine();
    if (ImGui::Button("Duplicate")) act({{"edit", "duplicate"}});
    ImGui::SameLine();
    if (ImGui::Button("Delete")) act({{"edit", "delete"}});
    // New instances of the prefabs, placed where the view's middle meets the ground.
    static std::vector<std::string> prefabs;
    if (prefabs.empty()) {
        // With the error code, a folder that cannot be opened gives an empty list instead of an
        // exception, and the combo and its button are then left out.
        std::error_code ec;
        for (auto& f : std::filesystem::directory_iterator(engine_.config().scenesDir / "prefabs", ec))
            if (f.path().extension() == ".json") prefabs.push_back("prefabs/" + f.path().filename().string());
        // A directory is listed in no set order; sorting gives the index in prefab_ a steady
        // meaning. Once any names are found the list is kept and not read again.
        std::sort(prefabs.begin(), prefabs.end());
    }
    if (!prefabs.empty()) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(200);
        // Keeps the index inside the list before it is used. The list must not be empty here, or
        // the upper bound would be -1, below the lower one.
        prefab_ = std::clamp(prefab_, 0, static_cast<int>(prefabs.size()) - 1);
        if (ImGui::BeginCombo("##prefab", prefabs[static_cast<std::size_t>(prefab_)].c_str())) {
            for (std::size_t i = 0; i < prefabs.size(); ++i)
                if (ImGui::Selectable(prefabs[i].c_str(), static_cast<int>(i) == prefab_))
                    prefab_ = static_cast<int>(i);
            ImGui::EndCombo();
        }
        ImGui::SameLine();
        if (ImGui::Button("Create")) act({{"edit", "create"}, {"prefab", prefabs[static_cast<std::size_t>(prefab_)]}});
    }
    if (!ed.lastError().empty()) ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", ed.lastError().c_str());
    // Measured before End, while the bar is still the current window. Its height varies, for
    // example when an error line is shown.
    barBottom_ = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
    ImGui::End();

    // Opened after the bar's End so that OpenPopup and BeginPopupModal work at the same level of
    // the UI's ids; inside the bar the name would mean a different popup.
    if (ed.saveConflict()) ImGui::OpenPopup("Changed on disk");
    if (ImGui::BeginPopupModal("Changed on disk", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::SetWindowFontScale(kFontScale);
        ImGui::Text("%s was changed on disk since it was opened.", t ? t->file.c_str() : "");
        ImGui::Text("Overwrite it with the edits?");
        if (ImGui::Button("Overwrite")) {
            act({{"edit", "save"}, {"overwrite", true}});
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) {
            // Closing the popup alone would not last: while saveConflict() holds, the next frame
            // opens it again.
            ed.dismissConflict();
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}

void EditorLayer::tree() {
    Editor& ed = Editor::of(engine_);
    SceneObject* root = ed.root();
    const float top = std::max(barBottom_, 52.0f);
    ImGui::SetNextWindowPos(ImVec2(0, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(250, static_cast<float>(height_) - top), ImGuiCond_Always);
    ImGui::Begin("Objects");
    ImGui::SetWindowFontScale(kFontScale);
    notePanel();
    ImGui::SetNextItemWidth(-1);
    ImGui::InputTextWithHint("##search", "search by name or tag", search_, sizeof search_);
    if (pickFor_) ImGui::TextColored(ImVec4(0.4f, 0.9f, 1, 1), "pick the object for %s", pickForKey_.c_str());
    // True only in the frame that first draws a new pick, so the tree opens down to it once and
    // the user can fold the branches again afterwards.
    reveal_ = ed.pickedPath() != shownPick_;
    shownPick_ = ed.pickedPath();
    if (root) {
        if (search_[0]) {
            const std::string s = search_;
            eachDescendant(*root, [&](SceneObject& o) {
                // A plain search for part of the name or tag, in which upper and lower case
                // differ. Matches are shown as a flat list.
                if (o.name().find(s) == std::string::npos && o.tag().find(s) == std::string::npos) return;
                // Drops the root's path and the slash after it: under a root "Level",
                // "Level/Gate/Post" is listed as "Gate/Post".
                const std::string label = o.path().substr(root->path().size() + 1);
                if (ImGui::Selectable(label.c_str(), o.path() == ed.pickedPath()))
                    act({{"edit", "pick"}, {"object", o.path()}});
            });
        } else {
            for (SceneObject* c : root->children()) treeNode(*c, false);
        }
    }
    ImGui::End();
}

void EditorLayer::treeNode(SceneObject& o, bool insidePrefab) {
    Editor& ed = Editor::of(engine_);
    // Below an instance's top the prefab is not asked for again, so the tag and the overrides
    // appear on the outermost instance only, and its parts are drawn in grey.
    const std::string prefab = insidePrefab ? "" : ed.prefabOf(o);
    const bool leaf = o.children().empty();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (leaf) flags |= ImGuiTreeNodeFlags_Leaf;
    if (o.path() == ed.pickedPath()) flags |= ImGuiTreeNodeFlags_Selected;
    std::string label = o.name();
    if (!prefab.empty()) label += "  <" + std::filesystem::path(prefab).stem().string() + ">";
    if (!o.shown()) label += "  (hidden)";
    if (insidePrefab) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.7f, 0.7f, 0.75f, 1));
    const std::string& pick = ed.pickedPath();
    // Opens the nodes that lead to the pick. The start of the path must end at a slash or at the
    // pick's own end: for the pick "Level/Gate2" the node "Level/Gate" matches as text, but the
    // next character is "2", so it stays as it is.
    if (reveal_ && pick.compare(0, o.path().size(), o.path()) == 0 &&
        (pick.size() == o.path().size() || pick[o.path().size()] == '/'))
        ImGui::SetNextItemOpen(true);
    // The path serves as the id, so a label that gains "(hidden)" does not lose the node's open
    // state. The label goes through "%s" so a percent sign in a name is not read as a format.
    const bool open = ImGui::TreeNodeEx(o.path().c_str(), flags, "%s", label.c_str());
    if (insidePrefab) ImGui::PopStyleColor();
    // A click on the arrow only folds or unfolds the node and must not pick it.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) {
        // When a field is waiting for a reference, this click fills that field and the selection
        // stays. The flag is cleared first, so one press of "pick" serves one click.
        if (pickFor_) {
            pickFor_ = false;
            act({{"edit", "set"}, {"field", pickForKey_}, {"value", referenceTo(&o, ed.root()).get<std::string>()}});
        } else {
            act({{"edit", "pick"}, {"object", o.path()}});
        }
    }
    if (open) {
        const ordered_json overrides = prefab.empty() ? ordered_json::object() : ed.overridesOf(o);
        for (auto& [k, v] : overrides.items())
            ImGui::TextColored(ImVec4(0.95f, 0.75f, 0.4f, 1), "  %s = %s", k.c_str(),
                               clipped(writeSceneValue(v), 60).c_str());
        for (SceneObject* c : o.children()) treeNode(*c, insidePrefab || !prefab.empty());
        // Each node reported open needs its TreePop, leaves too, or the nodes after it would be
        // drawn one level too deep.
        ImGui::TreePop();
    }
}

void EditorLayer::inspector() {
    Editor& ed = Editor::of(engine_);
    SceneObject* o = ed.picked();
    const float top = std::max(barBottom_, 52.0f);
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(width_) - 340, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(340, static_cast<float>(height_) - top), ImGuiCond_Always);
    ImGui::Begin("Inspector");
    ImGui::SetWindowFontScale(kFontScale);
    notePanel();
    if (!o) {
        ImGui::TextWrapped(
            "Click an object in the view or the tree. Right drag turns, middle drag pans, the wheel "
            "zooms, WASD flies.");
        // The UI library needs an End for each Begin, so this early return must make the call
        // itself.
        ImGui::End();
        return;
    }
    ImGui::TextWrapped("%s", o->path().c_str());
    if (std::string prefab = ed.prefabOf(*o); !prefab.empty()) ImGui::Text("instance of %s", prefab.c_str());
    else if (!ed.ownEntry(*o)) ImGui::TextDisabled("part of a prefab instance: edits are its overrides");
    // The transform, typed.
    double pos[3] = {o->localPosition().x, o->localPosition().y, o->localPosition().z};
    // The numbers are read from the object each frame and sent only on Enter, so a half-typed
    // value does not move anything.
    if (ImGui::InputScalarN("position", ImGuiDataType_Double, pos, 3, nullptr, nullptr, "%.3f",
                            ImGuiInputTextFlags_EnterReturnsTrue))
        act({{"edit", "move"}, {"to", {pos[0], pos[1], pos[2]}}});
    const Vec3 e = o->localRotation().eulerDegrees();
    double rot[3] = {e.x, e.y, e.z};
    if (ImGui::InputScalarN("rotation", ImGuiDataType_Double, rot, 3, nullptr, nullptr, "%.2f",
                            ImGuiInputTextFlags_EnterReturnsTrue))
        act({{"edit", "rotate"}, {"to", {rot[0], rot[1], rot[2]}}});
    // Static, so the factor typed stays from frame to frame and from one picked object to the
    // next.
    static double factor = 1.25;
    ImGui::SetNextItemWidth(120);
    ImGui::InputDouble("##factor", &factor, 0, 0, "%.2f");
    ImGui::SameLine();
    if (ImGui::Button("Scale by")) act({{"edit", "scale"}, {"by", factor}});
    bool shown = o->shown();
    if (ImGui::Checkbox("shown", &shown)) act({{"edit", "set"}, {"field", "shown"}, {"value", shown}});
    // Every field of every component, through the one visitor.
    std::map<std::string, int> seen;
    int id = 0;
    for (auto& c : o->components()) {
        // The first component of a type keeps the bare type name, the second gets "[1]", the third
        // "[2]"; a field's key is this name, a dot and the field's name. The count goes up before
        // the folded header is skipped, so folding one does not rename those after it.
        const int n = seen[c->typeName()]++;
        const std::string type = std::string(c->typeName()) + (n ? "[" + std::to_string(n) + "]" : "");
        if (!ImGui::CollapsingHeader(type.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
        bool enabled = c->enabled();
        // The "enabled" label repeats for each component; the pushed id keeps the UI library from
        // taking the checkboxes for one and the same.
        ImGui::PushID(id++);
        if (ImGui::Checkbox("enabled", &enabled))
            act({{"edit", "set"}, {"field", type + ".enabled"}, {"value", enabled}});
        ImGui::PopID();
        for (auto& f : readFields(*c, ed.root())) fieldEditor(type + "." + f.name, f, id++);
    }
    ImGui::End();
}

void EditorLayer::fieldEditor(const std::string& key, const FieldView& f, int id) {
    Editor& ed = Editor::of(engine_);
    ImGui::PushID(id);
    // Sends the value and keeps the editor's answer together with this field's key, so that an
    // error appears under the field that caused it. A later change to another field replaces both.
    auto set = [&](const ordered_json& v) {
        fieldErrorKey_ = key;
        act({{"edit", "set"}, {"field", key}, {"value", json::parse(v.dump())}});
        fieldError_ = ed.lastError();
    };
    const char* name = f.name.c_str();
    switch (f.kind) {
        case FieldView::boolean: {
            bool b = f.value.get<bool>();
            if (ImGui::Checkbox(name, &b)) set(b);
            break;
        }
        case FieldView::integer: {
            int i = f.value.get<int>();
            if (ImGui::InputInt(name, &i, 0, 0, ImGuiInputTextFlags_EnterReturnsTrue)) set(i);
            break;
        }
        case FieldView::number: {
            double d = f.value.get<double>();
            if (ImGui::InputDouble(name, &d, 0, 0, "%.3f", ImGuiInputTextFlags_EnterReturnsTrue)) set(d);
            break;
        }
        case FieldView::numbers:
            // Only lists of exactly three numbers get the three boxes; other lengths fall through
            // and are edited as text.
            if (f.value.size() == 3) {
                double v[3] = {f.value[0].get<double>(), f.value[1].get<double>(), f.value[2].get<double>()};
                if (ImGui::InputScalarN(name, ImGuiDataType_Double, v, 3, nullptr, nullptr, "%.3f",
                                        ImGuiInputTextFlags_EnterReturnsTrue))
                    set(ordered_json::array({v[0], v[1], v[2]}));
                break;
            }
            [[fallthrough]];
        default: {
            // Any other value as the scene file writes it; a colour with its swatch; a reference picked from the
            // tree.
            const std::string text = f.value.is_string() ? f.value.get<std::string>() : writeSceneValue(f.value);
            // One buffer serves all the text fields. It is filled from the field's value each
            // frame, except for the field being typed in, whose text would otherwise be
            // overwritten.
            if (editingKey_ != key) std::snprintf(buffer_, sizeof buffer_, "%s", text.c_str());
            Colour col;
            if (f.check == &checkColour && parseColour(text, col)) {
                float c3[3] = {col.r, col.g, col.b};
                if (ImGui::ColorEdit3("##swatch", c3, ImGuiColorEditFlags_NoInputs)) {
                    // Room for "#", six digits and the closing zero. A colour of (1, 0.5, 0)
                    // becomes 255, 128, 0 and is written "#FF8000".
                    char hex[8];
                    std::snprintf(hex, sizeof hex, "#%02X%02X%02X", static_cast<int>(std::lround(c3[0] * 255)),
                                  static_cast<int>(std::lround(c3[1] * 255)),
                                  static_cast<int>(std::lround(c3[2] * 255)));
                    set(std::string(hex));
                }
                ImGui::SameLine();
            }
            if (f.kind == FieldView::object || f.kind == FieldView::component) {
                // Only notes which field is waiting; the next click on a node in treeNode supplies
                // the object.
                if (ImGui::SmallButton("pick")) {
                    pickFor_ = true;
                    pickForKey_ = key;
                }
                ImGui::SameLine();
            }
            if (ImGui::InputText(name, buffer_, sizeof buffer_, ImGuiInputTextFlags_EnterReturnsTrue)) {
                // Text, references and assets are taken as typed, without quotes. The word null is
                // the exception: it is parsed, and so sets a null rather than a string of that
                // name.
                const bool isText = f.kind == FieldView::text || f.kind == FieldView::object ||
                                    f.kind == FieldView::component || f.kind == FieldView::asset;
                const std::string typed = buffer_;
                if (isText && !(typed == "null")) {
                    set(typed);
                } else {
                    // Parsed without exceptions: "[1, 2]" is sent as a list, while "[1, 2" comes
                    // back discarded, shows the error and leaves the field unchanged.
                    const json v = json::parse(typed, nullptr, false);
                    if (v.is_discarded()) {
                        fieldErrorKey_ = key;
                        fieldError_ = "not a value: write it as the scene file does";
                    } else {
                        set(ordered_json::parse(v.dump()));
                    }
                }
                // Lets go of the buffer, so the next frame shows the value the field really holds
                // after the edit.
                editingKey_.clear();
            } else if (ImGui::IsItemActive()) {
                // Asks about the item drawn last, which must still be the text box; an item drawn
                // between the two would be asked about instead.
                editingKey_ = key;
            } else if (editingKey_ == key) {
                // The box was left without Enter: the typed text is dropped and the field's own
                // value shows again.
                editingKey_.clear();
            }
            break;
        }
    }
    if (fieldErrorKey_ == key && !fieldError_.empty())
        ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", fieldError_.c_str());
    ImGui::PopID();
}

}  // namespace qv
