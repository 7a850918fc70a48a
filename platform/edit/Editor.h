// The level editor's model: the file being edited, what is picked, the edits with their undo, saving; no window.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Math.h"
#include "core/System.h"

namespace qv {

class Engine;
class SceneObject;

// A scene file the editor can open, and how the game shows it.
struct EditTarget {
    std::string title;           // "level 1", for the log and the window
    std::string file;            // as scenes name it: "levels/Level1.json" (relative to the scenes folder)
    std::string root;            // the scene path of the file's root object: "Levels/Level1"
    std::string scene;           // the build-list scene that shows it: "Game Play"
    std::function<void()> load;  // loads that scene showing the file from its start (held edits included)
    std::string start;           // the marker below the root that the player's vehicle starts at ("Start"); optional
};

// The editor's own camera: free, not an object of the scene.
struct EditCamera {
    Vec3 position;
    double yaw = 0, pitch = 30;  // degrees; pitch above 0 looks down
    double fieldOfView = 60;
    Quat rotation() const { return Quat::euler(pitch, yaw, 0); }
    Vec3 forward() const { return rotation().rotate(Vec3::forward()); }
    void lookAt(const Vec3& from, const Vec3& at);
    // The ray through a point of a picture `width` x `height` (the 1280x720 reference for play scripts).
    void ray(double x, double y, double width, double height, Vec3& origin, Vec3& direction) const;
};

// One undoable change: the document before and after, and how the world shows each.
struct EditChange {
    std::string what;  // "move Levels/Level1/Load"
    nlohmann::ordered_json before, after;
    struct Live {
        std::string object;  // scene path
        std::string key;     // "position", "rotation", "shown", "tag", or "Type[N].field"
        nlohmann::ordered_json value;
    };
    std::vector<Live> undo, redo;
    bool rebuild = false;  // objects made or removed: the scene is loaded again to show it
    std::string pickedBefore, pickedAfter;
};

// The editor: `quorvane --edit LEVEL`, F2 in the window, and the play-script "edit" lines all act through act(),
// so whatever is done in the window is a play-script line too (recorded and replayed headless). While editing, the
// game speed is held at 0. The file's JSON (key order kept) is the truth; the world shows it: a move or a field set
// is applied to the live objects at once (fields through the loader's own visitor, so a bad value is refused with
// its message), objects made or removed load the scene again from the held document.
class Editor : public System {
public:
    explicit Editor(Engine& engine);
    static Editor& of(Engine& engine);

    // The game's part: the target an "open" line names ({"level": 3}; without one, what is being played), or
    // nullopt with `error` said.
    using Targets = std::function<std::optional<EditTarget>(const nlohmann::json& line, std::string& error)>;
    void setTargets(Targets t) { targets_ = std::move(t); }

    // The keys an "edit" line may carry beside "edit"; the check of its shape ("" when well formed).
    static const std::vector<const char*>& lineKeys();
    static std::string checkLine(const nlohmann::json& line);
    // Does one editor action ({"edit":"move","by":[0,0,5]}); noted as an input for a recording when done. Answers ""
    // or what went wrong (also logged as an error).
    // `where` starts the error line ("SCRIPT:LINE: " for a play script).
    std::string act(const nlohmann::json& line, const std::string& where = "");

    bool editing() const { return editing_; }
    const std::optional<EditTarget>& target() const { return target_; }
    const nlohmann::ordered_json& document() const { return doc_; }
    SceneObject* root() const;    // the file's root object in the world
    SceneObject* picked() const;  // null when nothing is
    const std::string& pickedPath() const { return picked_; }
    SceneObject* objectAt(const std::string& scenePath) const;  // shown or not
    // Whether a live object has an entry of its own in the file (else it lies inside a prefab instance and its edits
    // are the instance's overrides); its instance's prefab, if it is one.
    bool ownEntry(const SceneObject& o) const;
    std::string prefabOf(const SceneObject& o) const;
    nlohmann::ordered_json overridesOf(const SceneObject& o) const;  // an instance's, as the file holds them
    // The object a ray meets first among the file's shown models and colliders (trigger volumes too), and where;
    // `part`: the very object, else the nearest above it with an entry of its own (a prefab instance as one).
    SceneObject* hit(const Vec3& origin, const Vec3& direction, double* distance = nullptr, bool part = false) const;
    // The zone chain: which object's script shows which (an arrow from each to each), among the file's objects.
    std::vector<std::pair<SceneObject*, SceneObject*>> chain() const;
    bool dirty() const;  // the held document differs from the file on disk as last read or written
    const std::vector<EditChange>& history() const { return history_; }
    std::size_t undoable() const { return done_; }
    double grid() const { return grid_; }
    EditCamera& camera() { return camera_; }
    const std::string& lastError() const { return lastError_; }
    // Set when a save was refused because the file changed on disk: the window asks whether to overwrite.
    bool saveConflict() const { return conflict_; }
    void dismissConflict() { conflict_ = false; }

    // As the run ends (the window closed, a quit, a play script's last frame): unsaved edits are written beside the
    // file as FILE.unsaved and the log says where; opening that file again offers them back ("recover", "discard").
    void keepUnsaved();
    bool recoveryOffered() const { return offered_; }
    std::filesystem::path recoveryPath() const;

    void afterScripts() override;
    void frameEnd() override;

private:
    struct Place {
        bool found = false;
        std::vector<std::size_t> entry;  // indices: objects[i], then children[j]...
        std::string inside;              // the path inside the instance the entry makes ("" : the entry's object)
        bool instance = false;           // the entry is a prefab instance
    };
    Place locate(const std::string& scenePath) const;
    nlohmann::ordered_json& entryAt(nlohmann::ordered_json& doc, const std::vector<std::size_t>& at) const;
    const nlohmann::ordered_json& entryAt(const std::vector<std::size_t>& at) const;
    std::string fail(const std::string& what, const std::string& where = "");
    std::string doAct(const nlohmann::json& line);
    std::string open(const nlohmann::json& line);
    void enter();
    void leave(bool play, bool startHere = false);
    std::string pick(const nlohmann::json& line);
    // Sets properties or fields of one object as one change.
    std::string change(const std::string& what, const std::string& object,
                       const std::vector<std::pair<std::string, nlohmann::ordered_json>>& sets);
    std::string structural(const std::string& what, nlohmann::ordered_json after, const std::string& pickAfter);
    nlohmann::ordered_json liveValue(const std::string& object, const std::string& key) const;
    void applyLive(const std::string& object, const std::string& key, const nlohmann::ordered_json& value);
    void setInDocument(nlohmann::ordered_json& doc, const Place& place, const std::string& object,
                       const std::string& key, const nlohmann::ordered_json& value) const;
    void undoOrRedo(bool undo);
    std::string save(bool overwrite);
    std::string recover();
    std::string discard();
    void holdStandIn();
    std::string uniqueName(const nlohmann::ordered_json& parent, const std::string& base) const;
    std::filesystem::path filePath() const;

    Engine& engine_;
    Targets targets_;
    std::optional<EditTarget> target_;
    nlohmann::ordered_json doc_;
    std::string diskText_;  // the file's text as last read or written
    std::vector<EditChange> history_;
    std::size_t done_ = 0;  // history_[0, done_) is done; the rest can be redone
    std::string picked_;
    EditCamera camera_;
    bool cameraPlaced_ = false;
    double grid_ = 1;
    bool editing_ = false, pendingEnter_ = false, conflict_ = false;
    bool offered_ = false;  // FILE.unsaved was there when the file was opened, neither taken back nor dropped yet
    double speedBefore_ = 1;
    std::string lastError_;
};

}  // namespace qv
