// The scene loader: scene files and prefabs into objects and components.
#include "scene/SceneLoader.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <unordered_map>

#include "core/Engine.h"
#include "core/Files.h"
#include "core/Registry.h"
#include "core/Text.h"
#include "core/Visitor.h"
#include "scene/Assets.h"
#include "scene/JsonReader.h"
#include "scene/SceneManager.h"

namespace qv {

using nlohmann::json;

namespace {

struct Where {
    std::string file, object, component, field;
    std::string instanceOf = {};  // the prefab an instance entry names
    std::string override = {};    // the override key; it names the component and field itself
    std::string text() const {
        std::string s = file;
        if (!object.empty()) s += ": object '" + clipped(object, 200) + "'";
        if (!instanceOf.empty())
            s += (object.empty() ? ": instance of " : " (instance of ") + instanceOf + (object.empty() ? "" : ")");
        if (!override.empty()) return s + ", override '" + clipped(override) + "'";
        if (!component.empty()) s += ", component '" + clipped(component) + "'";
        if (!field.empty()) s += ", field '" + clipped(field) + "'";
        return s;
    }
};

[[noreturn]] void fail(const Where& w, const std::string& what) { throw SceneError(w.text() + ": " + what); }

using PathMap = std::unordered_map<std::string, SceneObject*>;

// The objects one file wrote (its own and those of the instances it holds) by their path from its root. The scene
// file's scope holds every object by its scene path; each prefab instance has a scope of its own, so references
// written in a prefab find that instance's objects first.
struct Scope {
    std::string label;       // the file as messages name it, with the instance for a prefab
    std::string file;        // the file as written: the scene's name, or the prefab's path in the scenes folder
    Scope* outer = nullptr;  // the scope of the file that holds the instance entry
    std::string rootPath;    // the instance root's scene path; empty for the scene itself
    std::string rootName;    // the root's name as written in the prefab file
    PathMap paths;
    std::set<std::string> leftOut;  // the scene's: instances left unbuilt, by scene path

    std::string relative(const std::string& scenePath) const {
        if (rootPath.empty()) return scenePath;
        return scenePath.size() == rootPath.size() ? "" : scenePath.substr(rootPath.size() + 1);
    }
    const Scope& scene() const { return outer ? outer->scene() : *this; }
};

// Looks in the writing file's scope, then outward to the scene. Inside a prefab, "Bar" and "Gate/Bar" (with the
// root's own name first) both name the root's child Bar.
SceneObject* lookupObject(const Scope& scope, const std::string& path) {
    for (const Scope* s = &scope; s; s = s->outer) {
        if (auto it = s->paths.find(path); it != s->paths.end()) return it->second;
        const std::string& r = s->rootName;
        if (s->rootPath.empty() || path.compare(0, r.size(), r) != 0) continue;
        if (path.size() != r.size() && path[r.size()] != '/') continue;
        if (auto it = s->paths.find(path.size() == r.size() ? "" : path.substr(r.size() + 1)); it != s->paths.end())
            return it->second;
    }
    return nullptr;
}

// Whether a path that found nothing names something inside an instance the scene left unbuilt: such a reference is
// empty, not an error.
bool insideLeftOut(const Scope& scope, const std::string& path) {
    const std::set<std::string>& out = scope.scene().leftOut;
    if (out.empty()) return false;
    for (const Scope* s = &scope; s; s = s->outer) {
        const std::string full = s->rootPath.empty() ? path : s->rootPath + "/" + path;
        for (auto slash = full.find('/'); slash != std::string::npos; slash = full.find('/', slash + 1))
            if (out.count(full.substr(0, slash))) return true;
    }
    return false;
}

// Resolves "Path/To/Object" (the first component of the wanted type) or "Path/To/Object#Type".
Component* lookupComponent(const Scope& scope, const std::string& ref, const ComponentSlot* slot, std::string& error) {
    auto hash = ref.find('#');
    std::string path = ref.substr(0, hash);
    SceneObject* obj = lookupObject(scope, path);
    if (!obj) {
        error = "no object '" + clipped(path, 200) + "'";
        return nullptr;
    }
    if (hash != std::string::npos) {
        std::string type = ref.substr(hash + 1);
        Component* c = obj->component(type);
        if (!c) error = "object '" + clipped(path, 200) + "' has no component " + clipped(type);
        return c;
    }
    for (auto& c : obj->components()) {
        if (slot && slot->set(c.get())) return c.get();
    }
    error = "object '" + clipped(path, 200) + "' has no component " + (slot ? slot->typeName : "");
    return nullptr;
}

class LoadVisitor : public FieldVisitor {
public:
    // `component`, when not empty, is the entry's component type, for `w` that names only its object.
    LoadVisitor(Engine& e, const json& entry, const Where& w, std::string_view component, const Scope& scope)
        : engine_(e),
          members_(entry.is_object() ? &entry.get_ref<const json::object_t&>() : nullptr),
          where_(w),
          component_(component),
          scope_(scope) {
        if (members_) taken_.reserve(members_->size());
    }

    // An override's entry holds just the overridden field; "type" and "enabled" are no fields there.
    void finish() {
        if (!members_) return;
        bool isOverride = !where_.override.empty();
        for (auto& [k, value] : *members_) {
            if (!isOverride && (k == "type" || k == "enabled")) continue;
            if (std::find(taken_.begin(), taken_.end(), &value) == taken_.end()) {
                Where w = where();
                w.field = k;
                fail(w, isOverride ? "component '" + w.component + "' has no field '" + clipped(k) + "'"
                                   : "unknown field");
            }
        }
    }

    void field(const char* n, int& v) override {
        if (auto* j = take(n)) {
            if (!j->is_number_integer()) bad(n, "expected a whole number");
            if (!fitsInt(*j)) bad(n, "number out of range");
            v = j->get<int>();
        }
    }
    void field(const char* n, float& v) override {
        if (auto* j = take(n)) v = number(n, *j);
    }
    void field(const char* n, double& v) override {
        if (auto* j = take(n)) v = number(n, *j);
    }
    void field(const char* n, bool& v) override {
        if (auto* j = take(n)) {
            if (!j->is_boolean()) bad(n, "expected true or false");
            v = j->get<bool>();
        }
    }
    void field(const char* n, std::string& v) override {
        if (auto* j = take(n)) {
            if (!j->is_string()) bad(n, "expected text");
            v = j->get<std::string>();
        }
    }
    void field(const char* n, std::vector<int>& v) override {
        if (auto* j = take(n)) {
            v.clear();
            for (auto& e : array(n, *j)) {
                if (!e.is_number_integer()) bad(n, "expected a list of whole numbers");
                if (!fitsInt(e)) bad(n, "number out of range");
                v.push_back(e.get<int>());
            }
        }
    }
    void field(const char* n, std::vector<float>& v) override {
        if (auto* j = take(n)) {
            v.clear();
            for (auto& e : array(n, *j)) v.push_back(static_cast<float>(number(n, e)));
        }
    }
    void field(const char* n, std::vector<std::string>& v) override {
        if (auto* j = take(n)) {
            v.clear();
            for (auto& e : array(n, *j)) {
                if (!e.is_string()) bad(n, "expected a list of texts");
                v.push_back(e.get<std::string>());
            }
        }
    }
    void field(const char* n, Ref<SceneObject>& v) override {
        v.setField(n);
        if (auto* j = take(n)) v = object(n, *j);
    }
    void field(const char* n, std::vector<Ref<SceneObject>>& v) override {
        if (auto* j = take(n)) {
            v.clear();
            for (auto& e : array(n, *j)) v.emplace_back(object(n, e));
        }
    }
    void field(const char* n, std::vector<Binding>& v) override {
        if (auto* j = take(n)) {
            v.clear();
            for (auto& e : array(n, *j)) v.push_back(binding(n, e));
        }
    }
    void componentField(const char* n, ComponentSlot slot) override {
        if (slot.name) slot.name(n);
        if (auto* j = take(n)) setComponent(n, *j, slot);
    }
    void componentListField(const char* n, const char*, std::function<void(std::size_t)> resize,
                            std::function<ComponentSlot(std::size_t)> at, std::function<std::size_t()>) override {
        if (auto* j = take(n)) {
            auto& arr = array(n, *j);
            resize(arr.size());
            for (std::size_t i = 0; i < arr.size(); ++i) setComponent(n, arr[i], at(i));
        }
    }
    void requiredReference(const char* n, bool set) override {
        if (!set) bad(n, "a required reference is not set");
    }
    void checkedText(const char* n, const std::string& value, TextCheck check) override {
        if (!members_ || !members_->count(std::string_view(n))) return;  // a value this entry gives, not one set before
        if (std::string takes = check(value, engine_); !takes.empty())
            bad(n, "'" + clipped(value) + "' is not " + takes);
    }
    void assetField(const char* n, AssetSlot slot) override {
        if (auto* j = take(n)) {
            if (j->is_null()) {
                slot.set(nullptr);
                return;
            }
            if (!j->is_string()) bad(n, "expected an asset name");
            std::string name = j->get<std::string>();
            void* a = nullptr;
            const char* kind = "";
            switch (slot.kind) {
                case AssetSlot::material:
                    a = Assets::of(engine_).material(name);
                    kind = "material";
                    break;
                case AssetSlot::texture:
                    a = Assets::of(engine_).texture(name);
                    kind = "texture";
                    break;
                case AssetSlot::clip:
                    a = Assets::of(engine_).clip(name);
                    kind = "clip";
                    break;
            }
            if (!a) bad(n, std::string("unknown ") + kind + " '" + clipped(name) + "'");
            slot.set(a);
        }
    }

private:
    Where where() const {
        Where w = where_;
        if (!component_.empty()) w.component = std::string(component_);
        return w;
    }
    const json* take(const char* n) {
        if (!members_) return nullptr;
        auto it = members_->find(std::string_view(n));
        if (it == members_->end()) return nullptr;
        taken_.push_back(&it->second);
        return &it->second;
    }
    [[noreturn]] void bad(const char* n, const std::string& what) {
        Where w = where();
        w.field = n;
        fail(w, what);
    }
    double number(const char* n, const json& j) {
        if (!j.is_number()) bad(n, "expected a number");
        return j.get<double>();
    }
    const json& array(const char* n, const json& j) {
        if (!j.is_array()) bad(n, "expected a list");
        return j;
    }
    SceneObject* object(const char* n, const json& j) {
        if (j.is_null()) return nullptr;
        if (!j.is_string()) bad(n, "expected an object path");
        SceneObject* o = lookupObject(scope_, j.get<std::string>());
        if (!o && insideLeftOut(scope_, j.get<std::string>())) return nullptr;
        if (!o) bad(n, "no object '" + clipped(j.get<std::string>(), 200) + "'");
        return o;
    }
    void setComponent(const char* n, const json& j, const ComponentSlot& slot) {
        if (j.is_null()) {
            slot.set(nullptr);
            return;
        }
        if (!j.is_string()) bad(n, "expected a component reference");
        std::string err;
        Component* c = lookupComponent(scope_, j.get<std::string>(), &slot, err);
        if (!c && insideLeftOut(scope_, j.get<std::string>().substr(0, j.get<std::string>().find('#')))) {
            slot.set(nullptr);
            return;
        }
        if (!c) bad(n, err);
        if (!slot.set(c)) bad(n, std::string("'") + j.get<std::string>() + "' is not a " + slot.typeName);
    }
    Binding binding(const char* n, const json& j) {
        if (!j.is_object() || !j.contains("target") || !j.contains("action") || !j["target"].is_string() ||
            !j["action"].is_string())
            bad(n, "a binding needs \"target\" and \"action\" texts");
        for (auto& [k, _] : j.items())
            if (k != "target" && k != "action" && k != "arg") bad(n, "unknown binding key '" + clipped(k) + "'");
        Binding b;
        b.target = j["target"].get<std::string>();
        b.action = j["action"].get<std::string>();
        b.arg = j.value("arg", json());
        std::string err;
        auto hash = b.target.find('#');
        SceneObject* obj = lookupObject(scope_, b.target.substr(0, hash));
        if (!obj) bad(n, "no object '" + clipped(b.target.substr(0, hash), 200) + "'");
        std::vector<Component*> candidates;
        if (hash != std::string::npos) {
            Component* c = obj->component(b.target.substr(hash + 1));
            if (!c)
                bad(n, "object '" + clipped(obj->path(), 200) + "' has no component " +
                           clipped(b.target.substr(hash + 1)));
            candidates.push_back(c);
        } else {
            for (auto& c : obj->components()) candidates.push_back(c.get());
        }
        for (auto* c : candidates) {
            ActionArgs act;
            if (!findAction(*c, b.action, act)) continue;
            if (act.kind == ActionArgs::integer && b.arg.is_number_integer() && !fitsInt(b.arg))
                bad(n, "operation '" + b.action + "': number out of range");
            if (!argumentFits(act.kind, b.arg))
                bad(n, "operation '" + b.action + "' takes " +
                           (act.kind == ActionArgs::none      ? "no argument"
                            : act.kind == ActionArgs::integer ? "a whole number"
                                                              : "a text"));
            Engine* eng = &engine_;
            Ref<Component> target(c);
            json arg = b.arg;
            auto invoke = act.invoke;
            std::string name = b.action;
            b.call = [eng, target, arg, invoke, name] {
                if (Component* t = target.get()) eng->guard(t, name.c_str(), [&] { invoke(arg); });
            };
            return b;
        }
        bad(n, "no operation '" + clipped(b.action) + "' on '" + clipped(b.target, 200) + "'");
    }

    Engine& engine_;
    const json::object_t* members_;  // the entry's fields (an entry that is no object has none)
    const Where& where_;
    std::string_view component_;
    const Scope& scope_;
    std::vector<const json*> taken_;  // the entry's values a field took (the rest are unknown fields)
};

// A component entry (or an override of one field) whose fields are set once every object exists.
struct Pending {
    Component* component;
    const json* entry;
    const Where* where;  // the object's place in the file (an override's, with its component)
    std::string type;    // a component entry's type; empty for an override
    const Scope* scope;  // where its references resolve
};

// The one name of a file however it is reached, so that an instance cycle is seen.
std::string fullPath(const std::filesystem::path& p) {
    std::error_code ec;
    auto full = std::filesystem::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : full).string();
}

// Why a prefab path written in a scene may not be followed, or "" when it may: it names a file by a relative path
// that stays inside the scenes folder `dir` once ".." and links are resolved. Looks at names and links only, so a
// refused path is never opened.
std::string prefabPathError(const std::filesystem::path& dir, const std::string& file) {
    if (file.empty()) return "a prefab path names a file in the scenes folder";
    const std::filesystem::path p(file);
    if (p.has_root_path()) return "a prefab path is relative to the scenes folder";
    std::error_code ec;
    const auto base = std::filesystem::weakly_canonical(dir.empty() ? "." : dir, ec);
    if (ec) return "the scenes folder cannot be resolved (" + ec.message() + ")";
    const auto full = std::filesystem::weakly_canonical(base / p, ec);
    if (ec) return "the prefab path cannot be resolved (" + ec.message() + ")";
    auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (b != base.end() || f == full.end()) return "the prefab path leaves the scenes folder";
    return "";
}

// A scene or prefab file's top level: its keys, and its assets added.
void checkSceneFile(Engine& engine, const json& scene, const std::string& file) {
    Where w{file, "", "", ""};
    if (!scene.is_object()) fail(w, "a scene must be a JSON object");
    for (auto& [k, _] : scene.items())
        if (k != "objects" && k != "assets" && k != "name") fail(w, "unknown key '" + clipped(k) + "'");
    if (scene.contains("assets")) {
        try {
            Assets::of(engine).add(scene["assets"], file);
        } catch (const std::runtime_error& e) { throw SceneError(e.what()); }
    }
}

}  // namespace

// Builds one scene: its objects, the prefab instances among them, and the fields left to set.
class SceneLoader {
public:
    SceneLoader(Engine& e, BuiltScene& o, std::filesystem::path scenesFolder)
        : engine(e), reg(e.registry()), out(o), dir(std::move(scenesFolder)) {}

    Engine& engine;
    const Registry& reg;
    BuiltScene& out;
    std::filesystem::path dir;  // prefab paths are relative to it
    std::vector<Pending> pending;
    std::deque<Where> wheres;                    // the places pending entries name
    std::deque<Scope> scopes;                    // stable: lookups and pending entries point into them
    std::deque<json> entries;                    // override entries that pending points into
    std::map<std::string, const json*> prefabs;  // each prefab file read once per load, by its full path
    std::deque<json> owned;                      // the files read for this load alone (no scene manager keeps them)
    std::vector<std::pair<std::string, std::string>> open;  // the files being instanced (full path, as written)

    // `rename`, when given, stands for the entry's "name" (an instance's name for its prefab's root, which is read
    // in place, not copied).
    void buildObject(const json& j, SceneObject* parent, Scope& scope, const std::string* rename = nullptr) {
        Where w{scope.label, "", "", ""};
        if (!j.is_object()) fail(w, "an object entry must be a JSON object");
        if (j.contains("prefab")) return buildInstance(j, parent, scope, rename);
        if (rename ? rename->empty()
                   : !j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
            fail(w, "an object needs a \"name\" (under '" + (parent ? parent->path() : std::string("<root>")) + "')");
        std::string name = rename ? *rename : j["name"].get<std::string>();
        if (name.find('/') != std::string::npos || name.find('#') != std::string::npos)
            fail(w, "object name '" + clipped(name) + "' may not contain '/' or '#'");
        std::string path = parent ? parent->path() + "/" + name : name;
        w.object = path;
        if (scope.scene().paths.count(path)) fail(w, "duplicate object path");
        for (auto& [k, _] : j.get_ref<const json::object_t&>())
            if (k != "name" && k != "tag" && k != "shown" && k != "position" && k != "rotation" && k != "components" &&
                k != "children")
                fail(w, "unknown key '" + clipped(k) + "'");

        auto obj = std::make_unique<SceneObject>(engine, name);
        SceneObject* o = obj.get();
        setProperties(*o, j, w);
        if (parent) {
            o->parent_ = parent;
            parent->children_.push_back(o);
        } else {
            out.roots.push_back(o);
        }
        for (Scope* s = &scope; s; s = s->outer) s->paths[s->relative(path)] = o;
        out.objects.push_back(std::move(obj));

        if (j.contains("components")) {
            if (!j["components"].is_array()) fail(w, "\"components\" must be a list");
            const Where* objectWhere = nullptr;  // one for all the object's components
            for (auto& cj : j["components"]) {
                if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                    fail(w, "a component entry needs a \"type\"");
                std::string type = cj["type"].get<std::string>();
                auto refuse = [&](const std::string& what) {
                    Where cw = w;
                    cw.component = type;
                    fail(cw, what);
                };
                auto comp = reg.create(type);
                if (!comp) refuse("unknown component type");
                if (cj.contains("enabled")) {
                    if (!cj["enabled"].is_boolean()) refuse("\"enabled\" must be true or false");
                    comp->enabled_ = cj["enabled"].get<bool>();
                }
                comp->object_ = o;
                comp->engine_ = &engine;
                if (!objectWhere) objectWhere = &wheres.emplace_back(w);
                pending.push_back({comp.get(), &cj, objectWhere, std::move(type), &scope});
                o->components_.push_back(std::move(comp));
            }
        }
        if (j.contains("children")) {
            if (!j["children"].is_array()) fail(w, "\"children\" must be a list");
            for (auto& cj : j["children"]) buildObject(cj, o, scope);
        }
    }

    static constexpr const char* kProperties[] = {"tag", "shown", "position", "rotation"};

    // An object's own properties, as an object entry, an instance entry or an override gives them.
    static void setProperty(SceneObject& o, const std::string& key, const json& v, const Where& w) {
        if (key == "tag") {
            if (!v.is_string()) fail(w, "\"tag\" must be text");
            o.setTag(v.get<std::string>());
        } else if (key == "shown") {
            if (!v.is_boolean()) fail(w, "\"shown\" must be true or false");
            o.shown_ = v.get<bool>();
        } else {
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                fail(w, "\"" + key + "\" must be [x, y, z]");
            Vec3 x{v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
            if (key == "position") o.localPos_ = x;
            else o.localRot_ = Quat::euler(x);
            o.forgetWorld();
        }
    }
    static void setProperties(SceneObject& o, const json& j, const Where& w) {
        for (const char* k : kProperties)
            if (j.contains(k)) setProperty(o, k, j[k], w);
    }

    // An entry naming a "prefab": that file's one root object, with the entry's name, properties, extra children and
    // overrides. The prefab's own entries resolve in a new scope; the entry's children and overrides in the scope of
    // the file that holds the entry.
    void buildInstance(const json& j, SceneObject* parent, Scope& scope, const std::string* rename = nullptr) {
        Where w{scope.label, "", "", ""};
        if (!j["prefab"].is_string()) fail(w, "\"prefab\" must be a file path");
        std::string file = j["prefab"].get<std::string>();
        w.instanceOf = file;
        const bool named = rename || j.contains("name");
        if (rename ? rename->empty()
                   : j.contains("name") && (!j["name"].is_string() || j["name"].get<std::string>().empty()))
            fail(w, "an instance's \"name\" must be text");
        auto pathOf = [&](const std::string& name) { return parent ? parent->path() + "/" + name : name; };
        if (named) w.object = pathOf(rename ? *rename : j["name"].get<std::string>());
        if (named && open.size() <= 1) {
            auto* manager = engine.findSystem<SceneManager>();
            if (manager && manager->leavesOut(scope.scene().file, w.object)) return leaveOut(j, parent, scope, w);
        }
        if (j.contains("components")) fail(w, "an instance may not have \"components\" (override their fields)");
        for (auto& [k, _] : j.items())
            if (k != "name" && k != "prefab" && k != "tag" && k != "shown" && k != "position" && k != "rotation" &&
                k != "overrides" && k != "children")
                fail(w, "unknown key '" + clipped(k) + "'");
        if (std::string why = prefabPathError(dir, file); !why.empty()) fail(w, why);
        std::string full = fullPath(dir / file);
        for (std::size_t i = 0; i < open.size(); ++i) {
            if (open[i].first != full) continue;
            std::string chain;
            for (std::size_t k = i; k < open.size(); ++k) chain += open[k].second + " > ";
            fail(w, "instance cycle: " + chain + file);
        }
        const json& root = prefabRoot(full, w);
        std::string rootName = root.contains("name") && root["name"].is_string() ? root["name"].get<std::string>() : "";
        std::string name = rename ? *rename : j.value("name", rootName);
        w.object = pathOf(name);

        Scope& inner = scopes.emplace_back();
        inner.label = file + " (instance '" + w.object + "' in " + scope.file + ")";
        inner.file = file;
        inner.outer = &scope;
        inner.rootPath = w.object;
        inner.rootName = rootName;
        open.emplace_back(full, file);
        buildObject(root, parent, inner, named ? &name : nullptr);
        open.pop_back();

        SceneObject* o = inner.paths.at("");
        setProperties(*o, j, w);
        if (j.contains("children")) {
            if (!j["children"].is_array()) fail(w, "\"children\" must be a list");
            for (auto& cj : j["children"]) buildObject(cj, o, scope);
        }
        if (j.contains("overrides")) {
            if (!j["overrides"].is_object()) fail(w, "\"overrides\" must be an object of \"PATH#Type.field\": value");
            for (auto& [key, value] : j["overrides"].items()) {
                Where ow = w;
                ow.override = key;
                applyOverride(*o, key, value, ow, scope);
            }
        }
    }

    // An instance the scene leaves unbuilt: an empty, hidden object of its name and place stands for it.
    void leaveOut(const json& j, SceneObject* parent, Scope& scope, Where& w) {
        if (scope.scene().paths.count(w.object)) fail(w, "duplicate object path");
        auto obj = std::make_unique<SceneObject>(engine, rename(w.object));
        SceneObject* o = obj.get();
        setProperties(*o, j, w);
        o->shown_ = false;
        if (parent) {
            o->parent_ = parent;
            parent->children_.push_back(o);
        } else {
            out.roots.push_back(o);
        }
        for (Scope* s = &scope; s; s = s->outer) s->paths[s->relative(w.object)] = o;
        scopes.front().leftOut.insert(w.object);
        out.objects.push_back(std::move(obj));
    }
    static std::string rename(const std::string& path) { return path.substr(path.rfind('/') + 1); }

    // The one root object of a prefab file, read (and its assets added) on first use.
    const json& prefabRoot(const std::string& full, const Where& w) {
        auto it = prefabs.find(full);
        if (it == prefabs.end()) {
            const json* p = nullptr;
            try {
                auto* manager = engine.findSystem<SceneManager>();
                p = manager ? manager->standIns().find(full) : nullptr;
                if (!p) p = manager ? &manager->readFiles().read(full) : &owned.emplace_back(readJsonFile(full));
                checkSceneFile(engine, *p, full);
            } catch (const SceneError& e) { fail(w, e.what()); }
            if (!p->contains("objects") || !(*p)["objects"].is_array() || (*p)["objects"].size() != 1 ||
                !(*p)["objects"][0].is_object())
                fail(w, "a prefab file's \"objects\" holds exactly one root object");
            it = prefabs.emplace(full, p).first;
        }
        return (*it->second)["objects"][0];
    }

    // "PATH#Type.field", "PATH#Type[N].field" or "PATH.shown" (tag, position, rotation); PATH from the instance root.
    void applyOverride(SceneObject& root, const std::string& key, const json& value, Where w, Scope& scope) {
        auto hash = key.find('#');
        std::string head = key.substr(0, hash == std::string::npos ? key.rfind('.') : hash);
        if (hash == std::string::npos && head.size() == key.size())
            fail(w, "an override is \"PATH#Type.field\" or \"PATH.shown\" (tag, position, rotation)");
        SceneObject* o = &root;
        if (!head.empty()) {
            const PathMap& all = scope.scene().paths;
            auto it = all.find(root.path() + "/" + head);
            if (it == all.end()) fail(w, "no object '" + clipped(head, 200) + "' in the instance");
            o = it->second;
        }
        if (hash == std::string::npos) {
            std::string prop = key.substr(head.size() + 1);
            for (const char* k : kProperties)
                if (prop == k) return setProperty(*o, prop, value, w);
            fail(w, "an object has no property '" + clipped(prop) + "' (shown, tag, position, rotation)");
        }
        std::string rest = key.substr(hash + 1);
        auto dot = rest.find('.');
        if (dot == std::string::npos || dot + 1 == rest.size()) fail(w, "an override of a component names its field");
        std::string type = rest.substr(0, dot), field = rest.substr(dot + 1);
        std::size_t index = 0;
        if (auto br = type.find('['); br != std::string::npos) {
            std::string n = type.substr(br + 1, type.size() - br - 2);
            if (type.back() != ']' || n.empty() || n.size() > 4 ||
                n.find_first_not_of("0123456789") != std::string::npos)
                fail(w, "a component index is [N], N from 0");
            index = std::stoul(n);
            type.resize(br);
        }
        Component* c = nullptr;
        for (auto& each : o->components())
            if (type == each->typeName() && index-- == 0) {
                c = each.get();
                break;
            }
        if (!c) fail(w, "object '" + o->path() + "' has no component " + clipped(rest.substr(0, dot)));
        w.component = type;
        if (field == "enabled") {
            if (!value.is_boolean()) fail(w, "\"enabled\" must be true or false");
            c->enabled_ = value.get<bool>();
            return;
        }
        pending.push_back(
            {c, &entries.emplace_back(json::object({{field, value}})), &wheres.emplace_back(std::move(w)), "", &scope});
    }
};

namespace {

std::string readSceneText(const std::string& file) {
    try {
        return readFileLimited(file, kMaxSceneFileBytes);
    } catch (const FileReadError& e) { throw SceneError(e.what()); }
}

}  // namespace

json readJsonFile(const std::string& file) { return parseJsonText(readSceneText(file), file); }

ReadFiles::~ReadFiles() {
    if (worker_.valid()) worker_.wait();
}

const json& ReadFiles::read(const std::string& path) {
    std::string text = readSceneText(path);
    const std::string full = fullPath(path);
    if (aheadFiles_.erase(full)) {  // the worker's: wait for it (it reads them in the order they are needed)
        std::unique_lock lock(ahead_->mutex);
        ahead_->ready.wait(lock, [&] { return ahead_->done.count(full) > 0; });
        if (auto& got = ahead_->done[full]) files_.try_emplace(full, std::move(*got));
        ahead_->done.erase(full);
    }
    auto it = files_.find(full);
    if (it != files_.end() && it->second.text == text) return it->second.value;
    json value = parseJsonText(text, path);
    File& file = files_[full];
    file.text = std::move(text);
    file.value = std::move(value);
    return file.value;
}

void ReadFiles::readAhead(const std::filesystem::path& scenesFolder,
                          const std::vector<std::filesystem::path>& sceneFiles) {
#ifndef __EMSCRIPTEN__
    if (worker_.valid()) return;
    // Which files: each large scene file, then the large prefab files it writes (a look at the text is enough, the
    // load checks what it reads), in the build list's order, which is the order a run loads them in.
    std::vector<std::string> files;
    auto add = [&](const std::string& full, std::uintmax_t size) {
        if (size >= kReadAheadBytes && aheadFiles_.insert(full).second) files.push_back(full);
    };
    for (const auto& scene : sceneFiles) {
        std::string text;
        try {
            text = readFileLimited(scene.string(), kMaxSceneFileBytes);
        } catch (const FileReadError&) { continue; }  // the load reports it
        add(fullPath(scene), text.size());
        static constexpr std::string_view key = "\"prefab\"";
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + key.size())) {
            auto open = text.find_first_not_of(" \t\r\n:", at + key.size());
            if (open == std::string::npos || text[open] != '"') continue;
            auto close = text.find('"', open + 1);
            if (close == std::string::npos) break;
            const std::string file = text.substr(open + 1, close - open - 1);
            if (!prefabPathError(scenesFolder, file).empty()) continue;
            std::error_code ec;
            const std::string full = fullPath(scenesFolder / file);
            if (auto size = std::filesystem::file_size(full, ec); !ec) add(full, size);
        }
    }
    if (files.empty()) return;
    ahead_ = std::make_shared<Ahead>();
    try {
        worker_ = std::async(std::launch::async, [ahead = ahead_, files] {
            for (const std::string& full : files) {
                std::optional<File> got;
                try {
                    std::string text = readFileLimited(full, kMaxSceneFileBytes);
                    if (auto value = readJsonQuickly(text, kMaxJsonNesting))
                        got = File{std::move(text), std::move(*value)};
                } catch (const std::exception&) {}  // what it could not read, the load reads (and reports)
                std::lock_guard lock(ahead->mutex);
                ahead->done.emplace(full, std::move(got));
                ahead->ready.notify_all();
            }
        });
    } catch (const std::system_error&) { aheadFiles_.clear(); }  // no thread to be had: each load reads its own
#else
    (void)scenesFolder;
    (void)sceneFiles;
#endif
}

std::string fullFilePath(const std::string& file) { return fullPath(file); }

void setFieldAsLoaded(Engine& engine, Component& component, const std::string& field, const json& value,
                      const std::string& file, const SceneObject* fileRoot) {
    // The scopes a reference in the file resolves in: below the file's root, then the whole scene.
    Scope scene;
    scene.label = scene.file = file;
    eachInTrees(engine.roots(), [&](SceneObject& o) { scene.paths[o.path()] = &o; });
    Scope inner;
    if (fileRoot) {
        inner.label = inner.file = file;
        inner.outer = &scene;
        inner.rootPath = fileRoot->path();
        inner.rootName = fileRoot->name();
        const std::size_t cut = inner.rootPath.size() + 1;
        inner.paths[""] = const_cast<SceneObject*>(fileRoot);
        eachDescendant(*fileRoot, [&](SceneObject& o) { inner.paths[o.path().substr(cut)] = &o; });
    }
    std::string object = component.object().path();
    if (fileRoot && object.size() > fileRoot->path().size())
        object = fileRoot->name() + object.substr(fileRoot->path().size());
    else if (fileRoot) object = fileRoot->name();
    const json entry = json::object({{field, value}});
    Where w{file, object, component.typeName(), ""};
    LoadVisitor v(engine, entry, w, "", fileRoot ? inner : scene);
    visitComponent(component, v);
    v.finish();
}

BuiltScene buildScene(Engine& engine, const json& scene, const std::string& file) {
    Where w{file, "", "", ""};
    checkSceneFile(engine, scene, file);
    BuiltScene out;
    auto folder = engine.config().scenesDir;
    SceneLoader loader(engine, out, folder.empty() ? std::filesystem::path(file).parent_path() : folder);
    Scope& top = loader.scopes.emplace_back();
    top.label = top.file = file;
    if (std::filesystem::exists(file)) loader.open.emplace_back(fullPath(file), file);
    if (scene.contains("objects")) {
        if (!scene["objects"].is_array()) fail(w, "\"objects\" must be a list");
        for (auto& oj : scene["objects"]) loader.buildObject(oj, nullptr, top);
    }
    for (auto& p : loader.pending) {
        LoadVisitor v(engine, *p.entry, *p.where, p.type, *p.scope);
        visitComponent(*p.component, v);
        v.finish();
    }
    return out;
}

}  // namespace qv
