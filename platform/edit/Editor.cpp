// The level editor's model: every action of an "edit" line, the document they change, undo, save.
#include "edit/Editor.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "core/Engine.h"
#include "core/Files.h"
#include "core/Text.h"
#include "edit/Fields.h"
#include "edit/SceneText.h"
#include "physics/Physics.h"
#include "render/Model.h"
#include "scene/SceneLoader.h"
#include "scene/SceneManager.h"

namespace qv {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Applies "edit" lines to a level held twice: doc_, the ordered document that a save writes, and
// the live scene objects. act checks a line, doAct picks the action, and a success is recorded as
// input. Value changes go through change, which edits live objects and document together; adding
// or removing objects goes through structural, which reloads the scene from the new document. Both
// append to history_, where done_ counts the changes in effect. An open must come first, and
// editing begins in enter, at once or from frameEnd after a load.
constexpr const char* kVerbs[] = {"open",  "play", "resume", "pick",      "move",    "rotate",
                                  "scale", "set",  "create", "duplicate", "delete",  "undo",
                                  "redo",  "save", "snap",   "camera",    "recover", "discard"};

// Rounded to the millimetre (and the thousandth of a degree) as the level generator writes them; no -0.
double r3(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    // -0.0 compares equal to 0, so -0.0004, which rounds to -0.0, comes out as plain 0.0.
    return r == 0 ? 0.0 : r;
}
ordered_json vec(const Vec3& v) { return ordered_json::array({r3(v.x), r3(v.y), r3(v.z)}); }

// The size is tested before the elements are indexed. toVec does no checks of its own, so values
// from a line or a file pass through here first.
bool isVec(const json& j) {
    return j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number();
}
Vec3 toVec(const json& j) { return {j[0].get<double>(), j[1].get<double>(), j[2].get<double>()}; }

// Empty parts are dropped, so a leading or doubled slash does not matter: "/Door//Handle" gives
// Door and Handle. locate relies on this when it cuts the root off a path and leaves the slash.
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> out;
    std::stringstream in(path);
    std::string part;
    while (std::getline(in, part, '/'))
        if (!part.empty()) out.push_back(part);
    return out;
}

// The slash test keeps "Level/Zone10" from counting as inside "Level/Zone1", which a bare prefix
// comparison would allow.
bool within(const std::string& path, const std::string& root) {
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// "Type" or "Type[N]" (the N-th component of that type, from 0) and its field: false when `key` is neither.
bool splitFieldKey(const std::string& key, std::string& type, std::size_t& index, std::string& field) {
    auto dot = key.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == key.size()) return false;
    type = key.substr(0, dot);
    field = key.substr(dot + 1);
    index = 0;
    if (auto br = type.find('['); br != std::string::npos) {
        // For "CollisionBox[1].size" n is "1", so index becomes 1 and type is cut back to
        // "CollisionBox". The limit of four digits keeps std::stoul in range. The output arguments
        // may already be changed when the answer is false.
        std::string n = type.substr(br + 1, type.size() - br - 2);
        if (type.back() != ']' || n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos)
            return false;
        index = std::stoul(n);
        type.resize(br);
    }
    return !type.empty();
}

// These keys belong to the object itself and not to a component. They are stored directly in the
// object's entry, and an override of one is written with "." where a component field has "#".
bool isProperty(const std::string& key) {
    return key == "position" || key == "rotation" || key == "shown" || key == "tag";
}

Component* componentOf(SceneObject& o, const std::string& type, std::size_t index) {
    // The type is compared first, so index counts down only on components of that type: index 1
    // passes over the first match and answers the second.
    for (auto& c : o.components())
        if (type == c->typeName() && index-- == 0) return c.get();
    return nullptr;
}

// A key set in an object entry goes where the level generator writes it, so a new key reads as it would there.
void insertKey(ordered_json& entry, const std::string& key, const ordered_json& value) {
    static const std::vector<std::string> plain = {"name",     "tag",        "shown",   "position",
                                                   "rotation", "components", "children"};
    static const std::vector<std::string> instance = {"name",  "prefab", "position",  "rotation",
                                                      "shown", "tag",    "overrides", "children"};
    // A key already there keeps its place, so changing a value does not reorder the file.
    if (entry.contains(key)) {
        entry[key] = value;
        return;
    }
    const auto& order = entry.contains("prefab") ? instance : plain;
    // A key that is in neither list ranks after the listed ones.
    auto rank = [&](const std::string& k) {
        auto it = std::find(order.begin(), order.end(), k);
        return it == order.end() ? order.size() : static_cast<std::size_t>(it - order.begin());
    };
    ordered_json out = ordered_json::object();
    bool placed = false;
    for (auto& [k, v] : entry.items()) {
        // The new key goes before the first key that ranks after it. Adding "position" (rank 3) to
        // a plain entry with name and components passes name (0) and lands before components (5).
        if (!placed && rank(k) > rank(key)) {
            out[key] = value;
            placed = true;
        }
        out[k] = v;
    }
    if (!placed) out[key] = value;
    entry = std::move(out);
}

// The override key of a property or field of the object `inside` an instance: "PATH.position", "PATH#Type.field".
std::string overrideKey(const std::string& inside, const std::string& key) {
    if (isProperty(key)) return inside + "." + key;
    std::string type, field;
    std::size_t index = 0;
    // The result is not tested because change applies the key to the live object first, and
    // applyLive throws on a key that does not split.
    splitFieldKey(key, type, index, field);
    // Index 0 is left out, so the first component of a type is written in the short form. For a
    // field of the instance's own root `inside` is empty and the key starts with "#".
    return inside + "#" + type + (index ? "[" + std::to_string(index) + "]" : "") + "." + field;
}

// Two override keys that name the same thing ("Zone#CollisionBox[0].size" and "Zone#CollisionBox.size").
std::string normalKey(const std::string& key) {
    auto br = key.find("[0]");
    return br == std::string::npos ? key : key.substr(0, br) + key.substr(br + 3);
}

// Where a ray meets a box of half extents `half` about `centre` in the frame (position, rotation), or -1.
double rayBox(const Vec3& origin, const Vec3& dir, const Vec3& position, const Quat& rotation, const Vec3& centre,
              const Vec3& half) {
    // The ray is moved into the box's own frame, where the box is aligned with the axes and each
    // axis can be tested as a pair of parallel planes.
    const Quat inv = rotation.inverse();
    const Vec3 o = inv.rotate(origin - position) - centre;
    const Vec3 d = inv.rotate(dir);
    // Starting lo at 0 makes a ray that begins inside the box answer 0, and a box wholly behind
    // the origin fail, since its hi is negative.
    double lo = 0, hi = std::numeric_limits<double>::infinity();
    const double os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {half.x, half.y, half.z};
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to this pair of planes would divide by almost zero. It misses if it
        // starts outside them; otherwise this axis sets no limit.
        if (std::abs(ds[i]) < 1e-12) {
            if (std::abs(os[i]) > hs[i]) return -1;
            continue;
        }
        // a and b are the distances to the two planes. From z = -5 along +z with half extent 0.5
        // they are 4.5 and 5.5, so the ray enters at 4.5. The ray is in the box only while it is
        // between the planes of all three axes, hence the largest entry and the smallest exit.
        double a = (-hs[i] - os[i]) / ds[i], b = (hs[i] - os[i]) / ds[i];
        if (a > b) std::swap(a, b);
        lo = std::max(lo, a);
        hi = std::min(hi, b);
        if (lo > hi) return -1;
    }
    return lo;
}

// Numbers that the list lacks take the fallback. hit passes 0 for offsets and centres and 1 for
// sizes.
Vec3 vecOf(const std::vector<float>& v, double fallback) {
    return {v.size() > 0 ? v[0] : fallback, v.size() > 1 ? v[1] : fallback, v.size() > 2 ? v[2] : fallback};
}

}  // namespace

void EditCamera::lookAt(const Vec3& from, const Vec3& at) {
    position = from;
    const Vec3 d = at - from;
    // Yaw 0 faces +z and a positive pitch looks down. From (0, 10, 0) at (0, 0, 10) yaw is 0 and
    // pitch is atan2(10, 10), or 45 degrees.
    yaw = rad2deg(std::atan2(d.x, d.z));
    pitch = rad2deg(std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)));
}

void EditCamera::ray(double x, double y, double width, double height, Vec3& origin, Vec3& direction) const {
    // t is half the view's height at distance 1, so fieldOfView is the vertical angle; the width
    // follows from the aspect ratio.
    const double t = std::tan(deg2rad(fieldOfView) / 2);
    // Screen y grows downwards, hence the flipped sign. In a 1280x720 view the point (640, 360)
    // gives 0 and 0, straight ahead, and x = 1280 gives nx = t * 16 / 9, the right edge.
    const double nx = (2 * x / width - 1) * t * width / height, ny = (1 - 2 * y / height) * t;
    const Quat q = rotation();
    origin = position;
    direction = (q.rotate(Vec3::forward()) + q.rotate(Vec3::right()) * nx + q.rotate(Vec3::up()) * ny).normalized();
}

Editor::Editor(Engine& engine) : engine_(engine) {}

Editor& Editor::of(Engine& engine) { return engine.system<Editor>(); }

const std::vector<const char*>& Editor::lineKeys() {
    static const std::vector<const char*> keys = {"level",    "object",    "name", "tag",   "ray",   "point",
                                                  "part",     "by",        "to",   "field", "value", "prefab",
                                                  "position", "overwrite", "grid", "from",  "look",  "here"};
    return keys;
}

std::string Editor::checkLine(const json& j) {
    // The caller must pass an object that has an "edit" key: operator[] on a const json does not
    // check that the key exists.
    if (!j["edit"].is_string()) return "\"edit\" must be an editor action";
    const std::string verb = j["edit"].get<std::string>();
    if (std::find_if(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return verb == v; }) ==
        std::end(kVerbs)) {
        std::string all;
        for (const char* v : kVerbs) all += (all.empty() ? "" : ", ") + std::string(v);
        return "\"edit\" must be one of " + all;
    }
    // "scale" may give "by" as one number, a factor for the three axes. The other uses of these
    // keys need three numbers.
    for (const char* k : {"by", "to", "position", "from", "look"})
        if (j.contains(k) && !isVec(j[k]) && !(verb == "scale" && std::string(k) == "by" && j[k].is_number()))
            return std::string("\"") + k + "\" must be [x, y, z]";
    if (j.contains("ray") &&
        (!j["ray"].is_array() || j["ray"].size() != 2 || !isVec(j["ray"][0]) || !isVec(j["ray"][1])))
        return "\"ray\" must be [[x, y, z], [dx, dy, dz]]: where it starts and where it points";
    if (j.contains("point") &&
        (!j["point"].is_array() || j["point"].size() != 2 || !j["point"][0].is_number() || !j["point"][1].is_number()))
        return "\"point\" must be [X, Y], a point of the 1280x720 reference";
    for (const char* k : {"object", "name", "tag", "field", "prefab"})
        if (j.contains(k) && !j[k].is_string()) return std::string("\"") + k + "\" must be a text";
    for (const char* k : {"part", "overwrite", "here"})
        if (j.contains(k) && !j[k].is_boolean()) return std::string("\"") + k + "\" must be true or false";
    if (j.contains("level") && !j["level"].is_number_integer()) return "\"level\" must be a level number";
    if (j.contains("grid") && (!j["grid"].is_number() || j["grid"].get<double>() < 0))
        return "\"grid\" must be a step in metres, 0 for none";
    // Equal answers mean both keys or neither, so a move or a rotate must give exactly one of
    // them.
    if ((verb == "move" || verb == "rotate") && j.contains("by") == j.contains("to"))
        return "\"" + verb + "\" needs \"by\" or \"to\"";
    if (verb == "scale" && !j.contains("by")) return "\"scale\" needs \"by\": a factor or [x, y, z]";
    if (verb == "set" && (!j.contains("field") || !j.contains("value")))
        return "\"set\" needs a \"field\" (\"Type.field\", \"Type[N].field\", \"shown\", \"tag\") and a \"value\"";
    if (verb == "create" && !j.contains("prefab")) return "\"create\" needs a \"prefab\" of the scenes folder";
    if (verb == "snap" && !j.contains("grid")) return "\"snap\" needs a \"grid\"";
    if (verb == "camera" && (!j.contains("from") || !j.contains("look")))
        return "\"camera\" needs \"from\" and \"look\" (points)";
    return "";
}

// `where` goes into the log only. The bare message is kept in lastError_ and returned, so act can
// pass it straight on.
std::string Editor::fail(const std::string& what, const std::string& where) {
    lastError_ = what;
    engine_.log().error(where + "editor: " + what);
    return what;
}

std::string Editor::act(const json& line, const std::string& where) {
    // Cleared first, so after a successful line lastError_ does not show an earlier failure.
    lastError_.clear();
    if (std::string bad = checkLine(line); !bad.empty()) return fail(bad, where);
    json action = line;
    // "at" and "frame" are taken off before the action runs, so the recorded input holds the
    // action without them.
    action.erase("at");
    action.erase("frame");
    std::string error = doAct(action);
    if (!error.empty()) return fail(error, where);
    // Recorded only after success: a refused line leaves no input event.
    engine_.noteInput({InputEvent::Edit{action}});
    return "";
}

SceneObject* Editor::objectAt(const std::string& scenePath) const {
    const auto parts = split(scenePath);
    if (parts.empty()) return nullptr;
    SceneObject* at = nullptr;
    // Destroyed objects are skipped, so that during a reload a path does not resolve to an object
    // on its way out.
    for (SceneObject* r : engine_.roots())
        if (r->name() == parts[0] && !r->destroyed()) at = r;
    // A part with no match makes `at` null, which ends the loop and gives null for the whole path.
    for (std::size_t i = 1; at && i < parts.size(); ++i) {
        SceneObject* next = nullptr;
        for (SceneObject* c : at->children())
            if (c->name() == parts[i] && !c->destroyed()) next = c;
        at = next;
    }
    return at;
}

SceneObject* Editor::root() const { return target_ ? objectAt(target_->root) : nullptr; }
// The pick is kept as a path and looked up at each call. A reload replaces the objects, and a
// stored pointer would dangle where the path finds the new object.
SceneObject* Editor::picked() const { return picked_.empty() ? nullptr : objectAt(picked_); }

// Needs target_ to be set; callers test it or run only while a file is open.
std::filesystem::path Editor::filePath() const { return engine_.config().scenesDir / target_->file; }

Editor::Place Editor::locate(const std::string& scenePath) const {
    Place p;
    // The edited tree is the first entry of "objects". A path outside the root, or a document
    // without objects, answers a Place that is not found.
    if (!target_ || !within(scenePath, target_->root) || !doc_.contains("objects") || doc_["objects"].empty()) return p;
    const auto parts = split(scenePath.substr(target_->root.size()));
    const ordered_json* e = &doc_["objects"][0];
    // entry holds the child index at each level, starting with 0 for the root, and `inside` the
    // rest of the path below a prefab instance. With Door as child 2 of root Level, and Door's
    // entry naming a prefab but listing no children, "Level/Door/Handle" gives entry {0, 2} and
    // inside "Handle".
    p.entry = {0};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const ordered_json* next = nullptr;
        if (e->contains("children") && (*e)["children"].is_array())
            for (std::size_t k = 0; k < (*e)["children"].size(); ++k) {
                const ordered_json& c = (*e)["children"][k];
                if (c.is_object() && c.value("name", std::string()) == parts[i]) {
                    next = &c;
                    p.entry.push_back(k);
                    break;
                }
            }
        if (!next) {
            // Below an instance, a name the file does not list is taken as part of its prefab.
            // Below a plain entry there is nowhere else it could come from, so the Place stays not
            // found.
            if (!e->contains("prefab")) return p;  // an object the file does not have
            for (std::size_t k = i; k < parts.size(); ++k) p.inside += (k > i ? "/" : "") + parts[k];
            break;
        }
        e = next;
    }
    // This describes the deepest entry reached, so it is also true for the root of an instance,
    // where `inside` is empty.
    p.instance = e->contains("prefab");
    p.found = true;
    return p;
}

ordered_json& Editor::entryAt(ordered_json& doc, const std::vector<std::size_t>& at) const {
    // The indexes are not checked: they must come from locate on a document of the same structure.
    // The document is a parameter so that callers can edit a copy and keep doc_ as it was until
    // the change is accepted.
    ordered_json* e = &doc["objects"][at[0]];
    for (std::size_t i = 1; i < at.size(); ++i) e = &(*e)["children"][at[i]];
    return *e;
}

const ordered_json& Editor::entryAt(const std::vector<std::size_t>& at) const {
    const ordered_json* e = &doc_["objects"][at[0]];
    for (std::size_t i = 1; i < at.size(); ++i) e = &(*e)["children"][at[i]];
    return *e;
}

bool Editor::ownEntry(const SceneObject& o) const {
    Place p = locate(o.path());
    // True for an object that has an entry in the file, an instance's root included; false for the
    // parts its prefab brings. hit uses this to climb from a part to the object that can be edited
    // as a whole.
    return p.found && p.inside.empty();
}

std::string Editor::prefabOf(const SceneObject& o) const {
    Place p = locate(o.path());
    // Only the root of an instance has a prefab of its own here. A plain object and a part inside
    // an instance both answer "".
    if (!p.found || !p.inside.empty() || !p.instance) return "";
    return entryAt(p.entry).value("prefab", std::string());
}

ordered_json Editor::overridesOf(const SceneObject& o) const {
    Place p = locate(o.path());
    // Parts inside an instance answer an empty object too: their overrides are kept on the
    // instance's entry, not on them.
    if (!p.found || !p.inside.empty() || !p.instance) return ordered_json::object();
    return entryAt(p.entry).value("overrides", ordered_json::object());
}

// Compares text and keeps no flag, so undoing back to the saved state counts as clean again. A
// file in another layout counts as dirty as soon as it is opened. Each call writes out the whole
// document, which matters if it is called often.
bool Editor::dirty() const { return target_ && writeSceneText(doc_) != diskText_; }

// ---- open, enter, leave ----

std::string Editor::open(const json& line) {
    if (!targets_) return "this game has no files to edit";
    std::string error;
    std::optional<EditTarget> t = targets_(line, error);
    if (!t) return error.empty() ? "nothing to edit here" : error;
    // Opening the file that is already open keeps the document, the history and unsaved edits;
    // only another file is refused while there are some.
    const bool same = target_ && target_->file == t->file;
    if (!same && target_ && dirty())
        return "unsaved edits in " + target_->file + ": save or undo them before opening " + t->file;
    if (!same) {
        const std::filesystem::path path = engine_.config().scenesDir / t->file;
        std::string text;
        try {
            text = readFileLimited(path.string(), kMaxSceneFileBytes);
        } catch (const FileReadError& e) { return e.what(); }
        // The file is read and parsed into locals, and target_ and doc_ are replaced after both
        // succeed. A bad file therefore leaves the level that was open untouched.
        ordered_json doc;
        try {
            doc = readSceneText(text, t->file);
        } catch (const SceneError& e) { return e.what(); }
        target_ = std::move(t);
        doc_ = std::move(doc);
        // The exact text read is the baseline for two checks: dirty compares the document with it,
        // and save compares the file on disk with it.
        diskText_ = std::move(text);
        history_.clear();
        done_ = 0;
        picked_.clear();
        cameraPlaced_ = false;
        if (writeSceneText(doc_) != diskText_)
            engine_.log().error("editor: " + target_->file +
                                " is not in the scene files' layout: a save writes the whole file in it");
        std::error_code ec;
        offered_ = std::filesystem::exists(recoveryPath(), ec);
        if (offered_) {
            const bool newer = std::filesystem::last_write_time(path, ec) >
                               std::filesystem::last_write_time(recoveryPath(), ec);
            engine_.log().engine(
                "editor: unsaved edits of " + target_->title + " were kept when a run ended, in " +
                recoveryPath().string() +
                ": {\"edit\":\"recover\"} takes them back, {\"edit\":\"discard\"} drops them" +
                (newer ? " (" + target_->file + " was changed since: taking them back replaces that)" : ""));
        }
    } else {
        // The load action comes from the newest line, even when the file stays the same.
        target_->load = t->load;
    }
    engine_.log().engine("editor: editing " + target_->title + " (" + target_->file + ")");
    // While editing, the game speed is the editor's own 0. Reading it again on a second open would
    // lose the speed to go back to.
    speedBefore_ = editing_ ? speedBefore_ : engine_.gameSpeed();
    if (engine_.activeSceneName() == target_->scene && root() && root()->shownInHierarchy()) {
        enter();
    } else {
        holdStandIn();
        pendingEnter_ = true;
        target_->load();
    }
    return "";
}

void Editor::enter() {
    pendingEnter_ = false;
    holdStandIn();  // the document again, not a start moved for a play
    editing_ = true;
    engine_.setGameSpeed(0);
    // The view is framed once for an opened file. Reloads after a create, a delete or an undo come
    // through here too and keep the camera where it was.
    if (cameraPlaced_) return;
    cameraPlaced_ = true;
    // Over the file's objects, looking down on their middle from the south.
    Vec3 lo{1e18, 1e18, 1e18}, hi{-1e18, -1e18, -1e18};
    bool any = false;
    if (SceneObject* r = root())
        eachDescendant(*r, [&](SceneObject& o) {
            // Objects without a model or a collision box do not count, so an empty grouping object
            // far away does not stretch the view.
            if (!o.get<Model>() && !o.get<CollisionBox>()) return;
            const Vec3 p = o.position();
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            any = true;
        });
    const Vec3 mid = any ? (lo + hi) * 0.5 : Vec3{};
    // The span is at least 20, so one small object is not seen from too close, and 40 when there
    // is nothing to frame. With a span of 30 the camera stands 30 up and 18 south of the middle
    // and aims 3.6 south of it.
    const double span = any ? std::max({hi.x - lo.x, hi.z - lo.z, 20.0}) : 40.0;
    camera_.lookAt(mid + Vec3{0, span * 1.0, -span * 0.6}, mid - Vec3{0, 0, span * 0.12});
}

void Editor::leave(bool play, bool startHere) {
    editing_ = false;
    pendingEnter_ = false;
    if (!play) {
        // A speed of 0 from before the edit would leave the game frozen after a resume, so it
        // becomes 1.
        engine_.setGameSpeed(speedBefore_ > 0 ? speedBefore_ : 1);
        return;
    }
    // Puts the document itself back first, so an ordinary play after a play from the camera does
    // not use the moved start marker.
    holdStandIn();
    const Place start = target_->start.empty() ? Place{} : locate(target_->root + "/" + target_->start);
    // The marker can be moved only where the file has its own entry. Otherwise the level plays
    // from its usual start.
    if (startHere && start.found && start.inside.empty()) {
        // The level played from where the camera looks, heading its way: the start marker moved in what is loaded,
        // not in the document.
        const Vec3 o = camera_.position, d = camera_.forward();
        // The point where the view ray meets the ground y = 0: from height 20 with d.y = -0.5 it
        // lies 40 along the ray. A level or rising view has no such point ahead, so 30 along is
        // used.
        Vec3 at = o + d * (d.y < -1e-6 ? -o.y / d.y : 30.0);
        at.y = 0;
        double yaw = camera_.yaw;
        if (SceneObject* r = root()) {
            // Positions and angles in the document are relative to the root, so the world point
            // and heading are turned back by the root's own placement.
            at = r->rotation().inverse().rotate(at - r->position());
            yaw -= r->rotation().eulerDegrees().y;
        }
        ordered_json played = doc_;
        ordered_json& e = entryAt(played, start.entry);
        insertKey(e, "position", vec(at));
        insertKey(e, "rotation", vec({0, yaw, 0}));
        SceneManager::of(engine_).standIns().hold(fullFilePath(filePath().string()), json::parse(played.dump()));
        engine_.log().engine("editor: playing from " + writeSceneValue(vec(at)));
    }
    engine_.setGameSpeed(1);
    target_->load();
}

// The held document stands in for the file while it differs from it, so a scene load shows the edits.
void Editor::holdStandIn() {
    if (!target_) return;
    auto& standIns = SceneManager::of(engine_).standIns();
    const std::string full = fullFilePath(filePath().string());
    if (dirty()) standIns.hold(full, json::parse(doc_.dump()));
    else standIns.drop(full);
}

void Editor::afterScripts() {
    if (editing_) engine_.setGameSpeed(0);  // a script's start (the HUD's) sets it again
}

void Editor::frameEnd() {
    // A load may take more than one frame, so pendingEnter_ stays set until the target's scene is
    // active and its root is shown.
    if (pendingEnter_ && target_ && engine_.activeSceneName() == target_->scene && root() && root()->shownInHierarchy())
        enter();
}

// ---- picking ----

SceneObject* Editor::hit(const Vec3& origin, const Vec3& direction, double* distance, bool part) const {
    SceneObject* r = root();
    if (!r) return nullptr;
    SceneObject* best = nullptr;
    double bestT = std::numeric_limits<double>::infinity();
    // With a direction of length 1, the distances from rayBox are in scene units and can be
    // compared between objects.
    const Vec3 d = direction.normalized();
    eachDescendant(*r, [&](SceneObject& o) {
        // A hidden object is passed over with what is below it, so a click goes through to what
        // can be seen.
        if (!o.shownInHierarchy()) return Walk::skip;
        for (auto& c : o.components()) {
            double t = -1;
            // Sizes are full extents and rayBox takes half of them. Disabled models and terrain
            // are left out: as a box, terrain could cover the objects standing on it.
            if (auto* m = dynamic_cast<Model*>(c.get()); m && m->enabled() && m->shape != kTerrainShape)
                t = rayBox(origin, d, o.position(), o.rotation(), vecOf(m->offset, 0), vecOf(m->size, 1) * 0.5);
            else if (auto* b = dynamic_cast<CollisionBox*>(c.get()))
                t = rayBox(origin, d, o.position(), o.rotation(), vecOf(b->center, 0), vecOf(b->size, 1) * 0.5);
            // -1 means a miss. The nearest hit wins, and on a tie the one visited first stays.
            if (t >= 0 && t < bestT) {
                bestT = t;
                best = &o;
            }
        }
        return Walk::into;
    });
    // A click on part of a prefab instance picks the nearest ancestor that has an entry in the
    // file; `part` keeps the exact object.
    if (best && !part)
        while (best != r && !ownEntry(*best)) best = best->parent();
    // Infinity when nothing was hit.
    if (distance) *distance = bestT;
    // The root contains the whole level, so a hit that ends there counts as nothing unless a part
    // was asked for.
    return best == r && !part ? nullptr : best;
}

std::string Editor::pick(const json& line) {
    SceneObject* r = root();
    if (!r) return "nothing is being edited";
    SceneObject* found = nullptr;
    std::string what;
    if (line.contains("object")) {
        what = line["object"].get<std::string>();
        // A full scene path is tried first, then the same text as a path below the edited root.
        found = objectAt(what);
        if (!found) found = objectAt(target_->root + "/" + what);
    } else if (line.contains("name") || line.contains("tag")) {
        const bool byName = line.contains("name");
        what = byName ? line["name"].get<std::string>() : line["tag"].get<std::string>();
        // Several objects can share a name or a tag; the first in walk order is taken.
        eachDescendant(*r, [&](SceneObject& o) {
            if (byName ? o.name() == what : o.tag() == what) {
                found = &o;
                return Walk::stop;
            }
            return Walk::into;
        });
    } else if (line.contains("ray") || line.contains("point")) {
        Vec3 o, d;
        if (line.contains("ray")) {
            o = toVec(line["ray"][0]);
            d = toVec(line["ray"][1]);
        } else {
            camera_.ray(line["point"][0].get<double>(), line["point"][1].get<double>(), 1280, 720, o, d);
        }
        what = line.contains("ray") ? "the ray" : "that point";
        found = hit(o, d, nullptr, line.value("part", false));
        if (!found) return "nothing of " + target_->file + " under " + what;
    } else {
        // A pick line with none of these keys clears the pick.
        picked_.clear();
        return "";
    }
    // A full path can lead to an object of the scene that is not part of the edited file. It is
    // refused here, because the document has no entry to change for it.
    if (!found || !within(found->path(), target_->root))
        return "no object '" + clipped(what, 200) + "' in " + target_->file;
    picked_ = found->path();
    engine_.log().engine("editor: picked " + picked_);
    return "";
}

// ---- changes ----

ordered_json Editor::liveValue(const std::string& object, const std::string& key) const {
    // Null stands for a missing object, component or field. change relies on this: with a null old
    // value it has nothing to put back.
    SceneObject* o = objectAt(object);
    if (!o) return nullptr;
    if (key == "position") return vec(o->localPosition());
    if (key == "rotation") return vec(o->localRotation().eulerDegrees());
    if (key == "shown") return o->shown();
    if (key == "tag") return o->tag();
    std::string type, field;
    std::size_t index = 0;
    if (!splitFieldKey(key, type, index, field)) return nullptr;
    Component* c = componentOf(*o, type, index);
    if (!c) return nullptr;
    // "enabled" is read from the component itself, ahead of the search through its fields;
    // applyLive treats it the same way.
    if (field == "enabled") return c->enabled();
    SceneObject* r = root();
    for (auto& f : readFields(*c, r))
        if (f.name == field) return f.value;
    return nullptr;
}

void Editor::applyLive(const std::string& object, const std::string& key, const ordered_json& value) {
    // Changes the live object and not the document. Bad input is thrown as SceneError, which
    // change turns into its answer after rolling back.
    SceneObject* o = objectAt(object);
    if (!o) throw SceneError("no object '" + object + "'");
    const std::string where = target_->file + ": object '" + object + "'";
    if (key == "position" || key == "rotation") {
        if (!isVec(value)) throw SceneError(where + ": \"" + key + "\" must be [x, y, z]");
        if (key == "position") o->setLocalPosition(toVec(value));
        else o->setLocalRotation(Quat::euler(toVec(value)));
        return;
    }
    if (key == "shown") {
        if (!value.is_boolean()) throw SceneError(where + ": \"shown\" must be true or false");
        return o->setShown(value.get<bool>());
    }
    if (key == "tag") {
        if (!value.is_string()) throw SceneError(where + ": \"tag\" must be text");
        return o->setTag(value.get<std::string>());
    }
    std::string type, field;
    std::size_t index = 0;
    if (!splitFieldKey(key, type, index, field))
        throw SceneError(where +
                         ": a field is \"Type.field\" or \"Type[N].field\" (or shown, tag, position, rotation)");
    Component* c = componentOf(*o, type, index);
    if (!c) throw SceneError(where + " has no component " + key.substr(0, key.find('.')));
    if (field == "enabled") {
        if (!value.is_boolean())
            throw SceneError(where + ", component '" + type + "': \"enabled\" must be true or false");
        return c->setEnabled(value.get<bool>());
    }
    // The document's value is ordered json, so it goes through text into the plain json used here.
    setFieldAsLoaded(engine_, *c, field, json::parse(value.dump()), target_->file, root());
}

void Editor::setInDocument(ordered_json& doc, const Place& place, const std::string& object, const std::string& key,
                           const ordered_json& value) const {
    ordered_json& entry = entryAt(doc, place.entry);
    // Properties of an object with its own entry, and fields of a plain object, are written into
    // the entry. The rest become overrides: for an instance Door, "position" goes on its entry,
    // but "Model.size" goes into "overrides" as "#Model.size".
    if (place.inside.empty() && (isProperty(key) || !place.instance)) {
        if (isProperty(key)) return insertKey(entry, key, value);
        std::string type, field;
        std::size_t index = 0;
        splitFieldKey(key, type, index, field);
        // Counts components of the same type as componentOf does, so key and index mean the same
        // component in the document as in the scene.
        for (auto& c : entry["components"])
            if (c.value("type", std::string()) == type && index-- == 0) {
                c[field] = value;
                return;
            }
        return;
    }
    // Inside an instance (or a field of an instance's root): an override of the instance.
    (void)object;
    const std::string k = overrideKey(place.inside, key);
    if (!entry.contains("overrides")) insertKey(entry, "overrides", ordered_json::object());
    ordered_json& overrides = entry["overrides"];
    // An override that names the same thing in the other spelling is updated where it stands.
    // Adding the second spelling would leave two values for one field.
    for (auto& [existing, v] : overrides.items())
        if (normalKey(existing) == normalKey(k)) {
            v = value;
            return;
        }
    overrides[k] = value;
}

std::string Editor::change(const std::string& what, const std::string& object,
                           const std::vector<std::pair<std::string, ordered_json>>& sets) {
    const Place place = locate(object);
    if (!place.found) return "'" + object + "' is not in " + target_->file;
    EditChange c;
    c.what = what;
    // The whole document is kept before and after, so undo and redo of the document are plain
    // assignments. The live objects have their own lists of values.
    c.before = doc_;
    c.pickedBefore = c.pickedAfter = picked_;
    // The sets are written to a copy, and doc_ is replaced once the last one has passed. An error
    // halfway therefore leaves the document untouched.
    ordered_json doc = doc_;
    for (auto& [key, value] : sets) {
        // Read before the value is applied, since it is what an undo puts back.
        ordered_json old = liveValue(object, key);
        try {
            applyLive(object, key, value);
        } catch (const SceneError& e) {
            // The refused value may already have changed something, so its old value goes back
            // first. Then the sets that had passed are taken back, newest first. Errors on the way
            // are ignored so that the rest is still restored and the first error is the one
            // reported.
            if (!old.is_null()) try {
                    applyLive(object, key, old);
                } catch (const SceneError&) {}
            for (auto it = c.undo.rbegin(); it != c.undo.rend(); ++it) try {
                    applyLive(it->object, it->key, it->value);
                } catch (const SceneError&) {}
            return e.what();
        }
        // Numbers as the field holds them (6 into a float field is written 6.0, as the generator writes it).
        ordered_json written = value;
        // The number is read back after it was applied, so the document takes the field's own form
        // of it. Properties are written as they were given.
        if (!isProperty(key) && (value.is_number() || (value.is_array() && !value.empty() && value[0].is_number())))
            if (ordered_json now = liveValue(object, key); !now.is_null()) written = now;
        c.undo.push_back({object, key, old});
        c.redo.push_back({object, key, written});
        setInDocument(doc, place, object, key, written);
    }
    doc_ = std::move(doc);
    c.after = doc_;
    // Undone changes beyond done_ are dropped: a new change after an undo ends what could be
    // redone.
    history_.resize(done_);
    history_.push_back(std::move(c));
    done_ = history_.size();
    engine_.log().engine("editor: " + what);
    return "";
}

// Objects made or removed: the scene is built from the new document first, so one the loader refuses (a
// reference left dangling by a delete) is refused here with its message; then the scene is loaded again.
std::string Editor::structural(const std::string& what, ordered_json after, const std::string& pickAfter) {
    auto& manager = SceneManager::of(engine_);
    const std::string full = fullFilePath(filePath().string());
    std::string sceneFile;
    // The trial needs the scene's file, which can differ from the edited one; the build list gives
    // it by scene name.
    for (auto& b : manager.buildList())
        if (b.name == target_->scene) sceneFile = b.file.string();
    // The new document stands in for its file while the trial is built, so the loader sees the
    // edit before anything is written or kept.
    manager.standIns().hold(full, json::parse(after.dump()));
    try {
        // The trial scene goes away at the end of this block. It is built for the errors it may
        // raise, and the real load comes later.
        BuiltScene trial = buildScene(engine_, readJsonFile(sceneFile), sceneFile);
    } catch (const SceneError& e) {
        holdStandIn();
        return e.what();
    }
    EditChange c;
    c.what = what;
    c.before = doc_;
    c.after = after;
    // Objects appear or vanish, so undo and redo reload the scene. The lists of live values stay
    // empty for such a change.
    c.rebuild = true;
    c.pickedBefore = picked_;
    c.pickedAfter = pickAfter;
    doc_ = std::move(after);
    picked_ = pickAfter;
    history_.resize(done_);
    history_.push_back(std::move(c));
    done_ = history_.size();
    holdStandIn();
    pendingEnter_ = true;
    // Editing is off until frameEnd enters again, because the present objects are about to be
    // replaced. Actions that need them are refused in the meantime.
    editing_ = false;
    target_->load();
    engine_.log().engine("editor: " + what);
    return "";
}

void Editor::undoOrRedo(bool undo) {
    // done_ counts the changes in effect. With three of them, undo takes index 2 and leaves done_
    // at 2; redo takes index 2 again and makes it 3. doAct has checked that there is a change to
    // take.
    EditChange& c = history_[undo ? --done_ : done_++];
    doc_ = undo ? c.before : c.after;
    picked_ = undo ? c.pickedBefore : c.pickedAfter;
    engine_.log().engine(std::string("editor: ") + (undo ? "undo " : "redo ") + c.what);
    if (c.rebuild) {
        holdStandIn();
        pendingEnter_ = true;
        editing_ = false;
        target_->load();
        return;
    }
    // Value changes are put on the live objects directly, with no reload, so the scene stays up.
    const auto& live = undo ? c.undo : c.redo;
    // Undo runs backwards, so if a change set one key twice, the oldest value is the one that
    // remains.
    if (undo)
        for (auto it = live.rbegin(); it != live.rend(); ++it) try {
                applyLive(it->object, it->key, it->value);
            } catch (const SceneError&) {}
    else
        for (auto& l : live) try {
                applyLive(l.object, l.key, l.value);
            } catch (const SceneError&) {}
}

std::string Editor::uniqueName(const ordered_json& parent, const std::string& base) const {
    auto taken = [&](const std::string& n) {
        if (parent.contains("children"))
            for (auto& c : parent["children"])
                if (c.value("name", std::string()) == n) return true;
        return false;
    };
    // Digits at the end are taken off before counting: if "Tree2" is taken, the numbers go on
    // "Tree" and "Tree3" is tried next, not "Tree22".
    std::string stem = base;
    while (!stem.empty() && std::isdigit(static_cast<unsigned char>(stem.back()))) stem.pop_back();
    // A name of digits alone would leave nothing, so it is kept whole: "12" becomes "122" when
    // taken.
    if (stem.empty()) stem = base;
    if (!taken(base)) return base;
    for (int i = 2;; ++i)
        if (!taken(stem + std::to_string(i))) return stem + std::to_string(i);
}

// ---- save ----

std::string Editor::save(bool overwrite) {
    const std::filesystem::path path = filePath();
    std::string onDisk;
    try {
        onDisk = readFileLimited(path.string(), kMaxSceneFileBytes);
    } catch (const FileReadError&) { onDisk = "\x01(unreadable)"; }
    // The file is compared with the text read at open or written at the last save, so changes made
    // by another program are noticed. An unreadable file gets a text that differs from the
    // baseline and so counts as changed.
    if (onDisk != diskText_ && !overwrite) {
        conflict_ = true;
        return target_->file +
               " was changed on disk since it was opened: not saved (save with \"overwrite\": true "
               "to replace it)";
    }
    conflict_ = false;
    const std::string text = writeSceneText(doc_);
    // The text goes to a second file beside the first, which then takes its name. If writing
    // fails, the level file still holds its old content.
    const std::filesystem::path temp = path.string() + ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        // Tested after close, because buffered text may fail to reach the disk only then.
        if (!out) return "cannot write " + temp.string();
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) return "cannot replace " + path.string() + ": " + ec.message();
    // The lines added and gone, for the log.
    auto lines = [](const std::string& s) {
        std::multiset<std::string> out;
        std::stringstream in(s);
        for (std::string l; std::getline(in, l);) out.insert(l);
        return out;
    };
    const auto a = lines(diskText_), b = lines(text);
    std::vector<std::string> gone, added;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(gone));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(added));
    // An edited line is one line gone and one added, so the larger number counts it once. The sets
    // ignore order: a line that only moved is not counted.
    const std::size_t changed = std::max(gone.size(), added.size());
    diskText_ = text;
    holdStandIn();
    // Kept edits taken back are in the file now; ones still offered stay until taken back or dropped.
    if (!offered_ && std::filesystem::remove(recoveryPath(), ec))
        engine_.log().engine("editor: removed " + recoveryPath().string() + ": its edits are saved");
    engine_.log().engine("editor: saved " + target_->file + " (" + std::to_string(changed) + " line" +
                         (changed == 1 ? "" : "s") + " changed)");
    return "";
}

// ---- edits kept over the end of a run ----

std::filesystem::path Editor::recoveryPath() const { return filePath().string() + ".unsaved"; }

void Editor::keepUnsaved() {
    if (!target_ || !dirty()) return;
    namespace fs = std::filesystem;
    const fs::path path = recoveryPath();
    std::error_code ec;
    if (offered_ && fs::exists(path, ec)) {
        // Edits kept by an earlier run and never taken back: moved aside, not overwritten.
        fs::path aside;
        // Takes the first free number: ".unsaved.1", then ".unsaved.2" and so on.
        for (int n = 1; fs::exists(aside = path.string() + "." + std::to_string(n), ec); ++n) {}
        fs::rename(path, aside, ec);
        if (!ec) engine_.log().engine("editor: the edits kept earlier moved to " + aside.string());
    }
    const fs::path temp = path.string() + ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << writeSceneText(doc_);
        out.close();
        if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    // ec may still carry a failed move from above. In that case the new file is not renamed
    // either, so edits kept earlier are not overwritten, and the error is logged.
    if (!ec) fs::rename(temp, path, ec);
    if (ec) {
        engine_.log().error("editor: the run ended with unsaved edits of " + target_->title +
                            " that could not be kept (" + path.string() + ": " + ec.message() + ")");
        return;
    }
    offered_ = false;
    engine_.log().engine("editor: the run ended with unsaved edits of " + target_->title + " (" + target_->file +
                         "): kept in " + path.string() + ", offered when " + target_->title + " is opened again");
}

// The kept edits as one change, so an undo goes back to the file as it is and a save writes them.
std::string Editor::recover() {
    if (!offered_) return "no unsaved edits of " + target_->title + " were kept";
    ordered_json doc;
    try {
        doc = readSceneText(readFileLimited(recoveryPath().string(), kMaxSceneFileBytes), recoveryPath().string());
    } catch (const FileReadError& e) { return e.what(); } catch (const SceneError& e) {
        return e.what();
    }
    // The kept document passes the same trial build as other structural edits. If it is refused,
    // the edits stay on offer. Nothing is picked afterwards.
    std::string error = structural("recover the edits kept in " + recoveryPath().string(), std::move(doc), "");
    if (error.empty()) offered_ = false;  // the file stays until a save has the edits
    return error;
}

std::string Editor::discard() {
    if (!offered_) return "no unsaved edits of " + target_->title + " were kept";
    std::error_code ec;
    // A file that is already gone is no error for this call. On a real failure the edits stay on
    // offer.
    std::filesystem::remove(recoveryPath(), ec);
    if (ec) return "cannot remove " + recoveryPath().string() + ": " + ec.message();
    offered_ = false;
    engine_.log().engine("editor: dropped the edits kept in " + recoveryPath().string());
    return "";
}

// ---- the actions ----

std::string Editor::doAct(const json& line) {
    const std::string verb = line["edit"].get<std::string>();
    // The order of the tests sets what each action needs. Opening needs nothing; snap, camera,
    // save, undo, redo, play, resume and discard need an open file; those after the editing_ test
    // need the scene to be in edit mode.
    if (verb == "open") return open(line);
    if (!target_) return "nothing is open: an \"open\" line comes first";
    if (verb == "snap") {
        grid_ = line["grid"].get<double>();
        return "";
    }
    if (verb == "camera") {
        camera_.lookAt(toVec(line["from"]), toVec(line["look"]));
        // Stops enter from framing the level afterwards and losing this view.
        cameraPlaced_ = true;
        return "";
    }
    if (verb == "save") return save(line.value("overwrite", false));
    if (verb == "undo" || verb == "redo") {
        // undoOrRedo indexes history_ without a check, so both ends are tested here.
        if (verb == "undo" ? done_ == 0 : done_ == history_.size()) return std::string("nothing to ") + verb;
        undoOrRedo(verb == "undo");
        return "";
    }
    if (verb == "play" || verb == "resume") {
        // A pending entry counts as editing, so a play or resume sent while the scene still loads
        // is accepted and cancels the entry.
        if (!editing_ && !pendingEnter_) return "not editing";
        leave(verb == "play", line.value("here", false));
        return "";
    }
    if (verb == "discard") return discard();
    if (!editing_) return "not editing (an \"open\" line, or F2 in the window)";
    if (verb == "recover") return recover();
    if (verb == "pick") return pick(line);
    if (verb == "create") {
        const std::string prefab = line["prefab"].get<std::string>();
        const std::filesystem::path p(prefab);
        ordered_json after = doc_;
        // New objects become children of the file's root, whatever is picked.
        ordered_json& parent = after["objects"][0];
        // Without a "name" the prefab's file name is used: "props/Tree.json" gives Tree, or Tree2
        // when the root already has a Tree.
        const std::string name = line.contains("name") ? line["name"].get<std::string>()
                                                       : uniqueName(parent, p.stem().string());
        ordered_json entry{{"name", name}, {"prefab", prefab}};
        Vec3 at;
        if (line.contains("position")) {
            at = toVec(line["position"]);
        } else {
            // Where the camera looks meets the ground.
            Vec3 o, d;
            if (line.contains("point"))
                camera_.ray(line["point"][0].get<double>(), line["point"][1].get<double>(), 1280, 720, o, d);
            else o = camera_.position, d = camera_.forward();
            // A ray that does not point down never meets the ground ahead, so the object is put 30
            // along it.
            const double t = d.y < -1e-6 ? -o.y / d.y : 30;
            at = o + d * t;
            // The file stores positions relative to the root, so the world point is brought into
            // its frame before snapping.
            if (SceneObject* r = root()) at = r->rotation().inverse().rotate(at - r->position());
            // With a grid of 2, x = 5.2 becomes round(2.6) * 2 = 6. A position given in the line
            // is not snapped.
            if (grid_ > 0) at = {std::round(at.x / grid_) * grid_, 0, std::round(at.z / grid_) * grid_};
        }
        entry["position"] = vec(at);
        if (!parent.contains("children")) parent["children"] = ordered_json::array();
        parent["children"].push_back(entry);
        return structural("create " + name + " (" + prefab + ")", std::move(after), target_->root + "/" + name);
    }
    SceneObject* o = picked();
    if (!o) return "nothing is picked";
    const std::string path = o->path();
    if (verb == "duplicate" || verb == "delete") {
        const Place place = locate(path);
        // An index path shorter than 2 is the root itself, which has no parent entry to copy into
        // or remove from. Parts of an instance have no entry of their own.
        if (!place.found || !place.inside.empty() || place.entry.size() < 2)
            return "'" + path + "' is part of a prefab instance: " + verb + " the instance";
        ordered_json after = doc_;
        // Without its last index the path leads to the parent; the last index is the object's
        // place among the children.
        std::vector<std::size_t> up(place.entry.begin(), place.entry.end() - 1);
        ordered_json& parent = entryAt(after, up);
        const std::size_t at = place.entry.back();
        const std::string parentPath = path.substr(0, path.rfind('/'));
        if (verb == "delete") {
            parent["children"].erase(at);
            // An empty "children" list is removed, so the parent reads like an entry that has no
            // children.
            if (parent["children"].empty()) parent.erase("children");
            return structural("delete " + path, std::move(after), "");
        }
        ordered_json copy = parent["children"][at];
        const std::string name = uniqueName(parent, copy.value("name", std::string("Copy")));
        copy["name"] = name;
        // The copy is set 2 or more to the side, so it does not lie exactly on the original; a
        // coarser grid moves it one full step.
        const double step = grid_ > 0 ? std::max(grid_, 2.0) : 2.0;
        Vec3 pos = copy.contains("position") && isVec(copy["position"]) ? toVec(copy["position"]) : Vec3{};
        insertKey(copy, "position", vec(pos + Vec3{step, 0, 0}));
        // Placed right after the original, so the two stand together in the file.
        parent["children"].insert(parent["children"].begin() + static_cast<long>(at) + 1, copy);
        return structural("duplicate " + path + " as " + name, std::move(after), parentPath + "/" + name);
    }
    if (verb == "move") {
        Vec3 to;
        if (line.contains("to")) {
            to = toVec(line["to"]);
        } else {
            // "by" is given along the world's axes, while positions are stored in the parent's
            // frame, so the step is turned into that frame. "to" is taken as a local position as
            // it stands.
            const Quat parent = o->parent() ? o->parent()->rotation() : Quat{};
            to = o->localPosition() + parent.inverse().rotate(toVec(line["by"]));
        }
        return change("move " + path, path, {{"position", vec(to)}});
    }
    if (verb == "rotate") {
        Vec3 to;
        const Vec3 now = toVec(liveValue(path, "rotation"));
        if (line.contains("to")) {
            to = toVec(line["to"]);
        } else {
            const Vec3 by = toVec(line["by"]);
            const Place place = locate(path);
            const ordered_json& e = entryAt(place.entry);
            // A turn about the upright alone keeps the angles as written; any other is composed.
            Vec3 written = place.inside.empty() && e.contains("rotation") && isVec(e["rotation"]) ? toVec(e["rotation"])
                                                                                                  : now;
            if (by.x == 0 && by.z == 0 && written.x == 0 && written.z == 0) {
                // The angle is brought into the range above -180 up to 180: 170 + 30 = 200 becomes
                // -160, and -170 - 20 = -190 becomes 170.
                double y = std::fmod(written.y + by.y, 360.0);
                if (y > 180) y -= 360;
                if (y <= -180) y += 360;
                to = {0, y, 0};
            } else {
                // The new turn is on the left, so it acts after the written rotation, about the
                // parent's axes and not the object's own.
                to = (Quat::euler(by) * Quat::euler(written)).eulerDegrees();
            }
        }
        return change("rotate " + path, path, {{"rotation", vec(to)}});
    }
    if (verb == "scale") {
        // The sizes of the shapes on the object (and where they sit on it), through the visitor: every field named
        // size, offset or center of three numbers.
        const json& by = line["by"];
        const Vec3 k = by.is_number() ? Vec3{by.get<double>(), by.get<double>(), by.get<double>()} : toVec(by);
        std::vector<std::pair<std::string, ordered_json>> sets;
        std::map<std::string, std::size_t> seen;
        for (auto& c : o->components()) {
            // n numbers the components of one type in order, as componentOf counts them, so the
            // second CollisionBox gets the key "CollisionBox[1]".
            const std::size_t n = seen[c->typeName()]++;
            const std::string type = std::string(c->typeName()) + (n ? "[" + std::to_string(n) + "]" : "");
            for (auto& f : readFields(*c, root())) {
                if (f.kind != FieldView::numbers || f.value.size() != 3) continue;
                if (f.name != "size" && f.name != "offset" && f.name != "center") continue;
                const Vec3 v = toVec(f.value);
                // Each axis has its own factor: a size of [2, 1, 4] scaled by [2, 1, 0.5] becomes
                // [4, 1, 2].
                sets.emplace_back(type + "." + f.name, vec({v.x * k.x, v.y * k.y, v.z * k.z}));
            }
        }
        if (sets.empty()) return "'" + path + "' has no shape to scale";
        // The fields go in as one change, so one undo takes back the whole scaling and one refused
        // field cancels it.
        return change("scale " + path, path, sets);
    }
    if (verb == "set") {
        const std::string field = line["field"].get<std::string>();
        ordered_json value = ordered_json::parse(line["value"].dump());
        std::string target = path;
        std::string key = field;
        // "Marker/Model.colour": a field of an object below the picked one.
        if (auto slash = field.rfind('/'); slash != std::string::npos) {
            target = path + "/" + field.substr(0, slash);
            key = field.substr(slash + 1);
            // Tested here because the object below may not exist, although the picked one does.
            if (!objectAt(target)) return "no object '" + target + "'";
        }
        if (!isProperty(key) && key.find('.') == std::string::npos)
            return "\"field\" is \"Type.field\", \"Type[N].field\", \"shown\", \"tag\", \"position\" or \"rotation\"";
        return change("set " + target + " " + key, target, {{key, value}});
    }
    // checkLine lets through only the verbs in kVerbs, and each has a branch above. This answers
    // for a verb added to that list without a branch here.
    return "unknown editor action '" + verb + "'";
}

std::vector<std::pair<SceneObject*, SceneObject*>> Editor::chain() const {
    std::vector<std::pair<SceneObject*, SceneObject*>> out;
    SceneObject* r = root();
    if (!r) return out;
    // A zone is an object whose collision box is a trigger. The pairs lead from a zone to an
    // object it refers to that is a zone or has one below it.
    auto zone = [](SceneObject& o) {
        auto* b = o.get<CollisionBox>();
        return b && b->trigger;
    };
    eachDescendant(*r, [&](SceneObject& o) {
        if (!zone(o)) return;
        for (auto& c : o.components())
            for (auto& f : readFields(*c, nullptr)) {
                // Only references to objects can make a link. Their values are paths: one text for
                // a single reference, a list for several.
                if (f.kind != FieldView::object && f.kind != FieldView::objects) continue;
                std::vector<std::string> paths;
                if (f.value.is_string()) paths.push_back(f.value.get<std::string>());
                if (f.value.is_array())
                    for (auto& p : f.value)
                        if (p.is_string()) paths.push_back(p.get<std::string>());
                for (auto& p : paths) {
                    // References that leave the edited tree, or point back at the zone itself, are
                    // no link.
                    if (!within(p, r->path()) || p == o.path()) continue;
                    SceneObject* to = objectAt(p);
                    bool armsZone = false;
                    if (to) {
                        if (zone(*to)) armsZone = true;
                        eachDescendant(*to, [&](SceneObject& d) {
                            if (zone(d)) armsZone = true;
                        });
                    }
                    // Several fields may name the same target, so a pair already found is not
                    // added again.
                    if (armsZone && std::find(out.begin(), out.end(), std::make_pair(&o, to)) == out.end())
                        out.emplace_back(&o, to);
                }
            }
    });
    return out;
}

}  // namespace qv
