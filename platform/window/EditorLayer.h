// The level editor in the window: free camera, picking by click, the object tree, the field inspector, handles.
#pragma once
#include <string>
#include <vector>

#include "edit/Editor.h"
#include "edit/Fields.h"
#include "window/SceneRenderer.h"

union SDL_Event;

namespace qv {

class Engine;

// F2 opens the editor on the level being played (and leaves it, the game going on); while it is open the HUD gives
// way to this layer and the picture is seen from the editor's camera. Everything it changes goes through
// Editor::act as a play-script line, so a windowed editing session is recorded and replays headless.
//
// Mouse: left click picks (a prefab instance as one; Alt picks the very part), left drag on a handle moves the
// picked object along that axis (snapped to the grid unless it is off), turns it about that axis (15 degree steps on
// the grid) or scales its shapes along it, as keys 1, 2, 3 set the handles; right drag turns the camera, middle drag
// (or Shift + right) pans, the wheel zooms. Keys: WASD (and Q, E) fly; F5 plays the level from its start with the
// edits (Shift+F5 with the truck where the camera looks); Ctrl+Z, Ctrl+Y undo and redo; Ctrl+S saves; Ctrl+D duplicates; Delete deletes; G switches the grid.
class EditorLayer {
public:
    explicit EditorLayer(Engine& engine);
    bool active() const;
    // True when the event was the editor's (F2 always is).
    bool handleEvent(const SDL_Event& e, int windowWidth, int windowHeight);
    View view() const;
    // Between ImGui::NewFrame and ImGui::Render: the wire boxes, chain arrows, handles and the editor's panels.
    void draw(int windowWidth, int windowHeight, double realDt);

private:
    void act(const nlohmann::json& line);
    void pickAt(float x, float y, bool part);
    bool project(const Vec3& p, float& x, float& y) const;
    void line3(const Vec3& a, const Vec3& b, unsigned colour, float thickness) const;
    void drawBox(const SceneObject& o, const Vec3& centre, const Vec3& size, unsigned colour, float thickness) const;
    void drawScene();
    void drawHandles();
    int handleAt(float x, float y) const;
    void panels();
    void toolbar();
    void tree();
    void treeNode(SceneObject& o, bool insidePrefab);
    void inspector();
    void keptEdits();  // the offer of edits kept when a run ended unsaved
    void fieldEditor(const std::string& key, const FieldView& f, int id);

    Engine& engine_;
    int width_ = 1280, height_ = 720;
    bool orbiting_ = false, panning_ = false;
    int dragAxis_ = -1;  // the handle held: 0 x, 1 y, 2 z
    enum class Handles { move, rotate, scale } handles_ = Handles::move;
    Quat dragTurn_;          // the local rotation when a turn began
    double dragAmount_ = 0;  // how far a turn (degrees) or a scale (factor) has gone
    Vec3 dragStart_, dragFrom_;
    float mouseX_ = 0, mouseY_ = 0;
    bool fly_[6] = {};  // W S A D Q E
    char search_[64] = {};
    std::string editingKey_;  // the field whose text is being typed
    char buffer_[512] = {};
    std::string fieldError_, fieldErrorKey_;
    bool pickFor_ = false;        // the next pick in the tree sets the reference being edited
    bool recoveryAsked_ = false;  // the kept edits offered in this opening
    std::string pickForKey_;
    int prefab_ = 0;
    std::string shownPick_;  // the pick the tree was last opened to
    bool reveal_ = false;    // the pick changed: the tree opens down to it
    // The panels as last drawn: a press on one is the panel's, not a pick (ImGui knows it only a frame later).
    struct Rect {
        float x0, y0, x1, y1;
    };
    std::vector<Rect> panels_;
    float barBottom_ = 0;  // the toolbar's lower edge
    void notePanel();
    bool onPanel(float x, float y) const;
};

}  // namespace qv
