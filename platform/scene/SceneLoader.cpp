#include "scene/SceneLoader.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core/Engine.h"
#include "core/Registry.h"
#include "scene/Assets.h"
#include "scene/Visitor.h"

namespace qv {

using nlohmann::json;

namespace {

struct Where {
    std::string file, object, component, field;
    std::string text() const {
        std::string s = file;
        if (!object.empty()) s += ": object '" + object + "'";
        if (!component.empty()) s += ", component '" + component + "'";
        if (!field.empty()) s += ", field '" + field + "'";
        return s;
    }
};

[[noreturn]] void fail(const Where& w, const std::string& what) { throw SceneError(w.text() + ": " + what); }

using PathMap = std::map<std::string, SceneObject*>;

SceneObject* lookupObject(const PathMap& paths, const std::string& path) {
    auto it = paths.find(path);
    return it == paths.end() ? nullptr : it->second;
}

// Resolves "Path/To/Object" (the first component of the wanted type) or "Path/To/Object#Type".
Component* lookupComponent(const PathMap& paths, const std::string& ref, const ComponentSlot* slot,
                           std::string& error) {
    auto hash = ref.find('#');
    std::string path = ref.substr(0, hash);
    SceneObject* obj = lookupObject(paths, path);
    if (!obj) {
        error = "no object '" + path + "'";
        return nullptr;
    }
    if (hash != std::string::npos) {
        std::string type = ref.substr(hash + 1);
        Component* c = obj->component(type);
        if (!c) error = "object '" + path + "' has no component " + type;
        return c;
    }
    for (auto& c : obj->components()) {
        if (slot && slot->set(c.get())) return c.get();
    }
    error = "object '" + path + "' has no component " + (slot ? slot->typeName : "");
    return nullptr;
}

class LoadVisitor : public FieldVisitor {
public:
    LoadVisitor(Engine& e, const json& entry, Where w, const PathMap& paths)
        : engine_(e), entry_(entry), where_(std::move(w)), paths_(paths) {}

    void finish() {
        for (auto& [k, _] : entry_.items()) {
            if (k == "type" || k == "enabled") continue;
            if (!seen_.count(k)) {
                Where w = where_;
                w.field = k;
                fail(w, "unknown field");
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
    void assetField(const char* n, AssetSlot slot) override {
        if (auto* j = take(n)) {
            if (j->is_null()) { slot.set(nullptr); return; }
            if (!j->is_string()) bad(n, "expected an asset name");
            std::string name = j->get<std::string>();
            void* a = nullptr;
            const char* kind = "";
            switch (slot.kind) {
                case AssetSlot::material: a = engine_.assets().material(name); kind = "material"; break;
                case AssetSlot::texture: a = engine_.assets().texture(name); kind = "texture"; break;
                case AssetSlot::clip: a = engine_.assets().clip(name); kind = "clip"; break;
            }
            if (!a) bad(n, std::string("unknown ") + kind + " '" + name + "'");
            slot.set(a);
        }
    }

private:
    const json* take(const char* n) {
        seen_.insert(n);
        auto it = entry_.find(n);
        return it == entry_.end() ? nullptr : &*it;
    }
    [[noreturn]] void bad(const char* n, const std::string& what) {
        Where w = where_;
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
        SceneObject* o = lookupObject(paths_, j.get<std::string>());
        if (!o) bad(n, "no object '" + j.get<std::string>() + "'");
        return o;
    }
    void setComponent(const char* n, const json& j, const ComponentSlot& slot) {
        if (j.is_null()) { slot.set(nullptr); return; }
        if (!j.is_string()) bad(n, "expected a component reference");
        std::string err;
        Component* c = lookupComponent(paths_, j.get<std::string>(), &slot, err);
        if (!c) bad(n, err);
        if (!slot.set(c)) bad(n, std::string("'") + j.get<std::string>() + "' is not a " + slot.typeName);
    }
    Binding binding(const char* n, const json& j) {
        if (!j.is_object() || !j.contains("target") || !j.contains("action") || !j["target"].is_string() ||
            !j["action"].is_string())
            bad(n, "a binding needs \"target\" and \"action\" texts");
        for (auto& [k, _] : j.items())
            if (k != "target" && k != "action" && k != "arg") bad(n, "unknown binding key '" + k + "'");
        Binding b;
        b.target = j["target"].get<std::string>();
        b.action = j["action"].get<std::string>();
        b.arg = j.value("arg", json());
        std::string err;
        auto hash = b.target.find('#');
        SceneObject* obj = lookupObject(paths_, b.target.substr(0, hash));
        if (!obj) bad(n, "no object '" + b.target.substr(0, hash) + "'");
        std::vector<Component*> candidates;
        if (hash != std::string::npos) {
            Component* c = obj->component(b.target.substr(hash + 1));
            if (!c) bad(n, "object '" + obj->path() + "' has no component " + b.target.substr(hash + 1));
            candidates.push_back(c);
        } else {
            for (auto& c : obj->components()) candidates.push_back(c.get());
        }
        for (auto* c : candidates) {
            ActionArgs act;
            if (!findAction(*c, b.action, act)) continue;
            if (act.kind == ActionArgs::integer && b.arg.is_number_integer() && !fitsInt(b.arg))
                bad(n, "operation '" + b.action + "': number out of range");
            if (!argumentFits(act.kind, b.arg)) bad(n, "operation '" + b.action + "' takes " +
                                (act.kind == ActionArgs::none ? "no argument"
                                 : act.kind == ActionArgs::integer ? "a whole number" : "a text"));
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
        bad(n, "no operation '" + b.action + "' on '" + b.target + "'");
    }

    Engine& engine_;
    const json& entry_;
    Where where_;
    const PathMap& paths_;
    std::set<std::string> seen_;
};

struct Pending {
    Component* component;
    const json* entry;
    Where where;
};

}  // namespace

class SceneLoader {
public:
static void buildObject(Engine& engine, const Registry& reg, const json& j, SceneObject* parent, const std::string& file,
                 BuiltScene& out, PathMap& paths, std::vector<Pending>& pending) {
    Where w{file, "", "", ""};
    if (!j.is_object()) fail(w, "an object entry must be a JSON object");
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
        fail(w, "an object needs a \"name\" (under '" + (parent ? parent->path() : std::string("<root>")) + "')");
    std::string name = j["name"].get<std::string>();
    if (name.find('/') != std::string::npos || name.find('#') != std::string::npos)
        fail(w, "object name '" + name + "' may not contain '/' or '#'");
    std::string path = parent ? parent->path() + "/" + name : name;
    w.object = path;
    if (paths.count(path)) fail(w, "duplicate object path");
    for (auto& [k, _] : j.items())
        if (k != "name" && k != "tag" && k != "shown" && k != "position" && k != "rotation" && k != "components" &&
            k != "children")
            fail(w, "unknown key '" + k + "'");

    auto obj = std::make_unique<SceneObject>(engine, name);
    SceneObject* o = obj.get();
    if (j.contains("tag")) {
        if (!j["tag"].is_string()) fail(w, "\"tag\" must be text");
        o->setTag(j["tag"].get<std::string>());
    }
    if (j.contains("shown")) {
        if (!j["shown"].is_boolean()) fail(w, "\"shown\" must be true or false");
        o->shown_ = j["shown"].get<bool>();
    }
    auto vec = [&](const char* key) {
        const json& v = j[key];
        if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
            fail(w, std::string("\"") + key + "\" must be [x, y, z]");
        return Vec3{v[0].get<double>(), v[1].get<double>(), v[2].get<double>()};
    };
    if (j.contains("position")) o->localPos_ = vec("position");
    if (j.contains("rotation")) o->localRot_ = Quat::euler(vec("rotation"));
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    } else {
        out.roots.push_back(o);
    }
    paths[path] = o;
    out.objects.push_back(std::move(obj));

    if (j.contains("components")) {
        if (!j["components"].is_array()) fail(w, "\"components\" must be a list");
        for (auto& cj : j["components"]) {
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                fail(w, "a component entry needs a \"type\"");
            std::string type = cj["type"].get<std::string>();
            Where cw = w;
            cw.component = type;
            auto comp = reg.create(type);
            if (!comp) fail(cw, "unknown component type");
            if (cj.contains("enabled")) {
                if (!cj["enabled"].is_boolean()) fail(cw, "\"enabled\" must be true or false");
                comp->enabled_ = cj["enabled"].get<bool>();
            }
            comp->object_ = o;
            comp->engine_ = &engine;
            pending.push_back({comp.get(), &cj, cw});
            o->components_.push_back(std::move(comp));
        }
    }
    if (j.contains("children")) {
        if (!j["children"].is_array()) fail(w, "\"children\" must be a list");
        for (auto& cj : j["children"]) buildObject(engine, reg, cj, o, file, out, paths, pending);
    }
}
};

json readJsonFile(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw SceneError(file + ": cannot read the file");
    std::stringstream ss;
    ss << in.rdbuf();
    json j = json::parse(ss.str(), nullptr, false);
    if (j.is_discarded()) throw SceneError(file + ": not valid JSON");
    return j;
}

BuiltScene buildScene(Engine& engine, const json& scene, const std::string& file) {
    Where w{file, "", "", ""};
    if (!scene.is_object()) fail(w, "a scene must be a JSON object");
    for (auto& [k, _] : scene.items())
        if (k != "objects" && k != "assets" && k != "name") fail(w, "unknown key '" + k + "'");
    if (scene.contains("assets")) {
        try {
            engine.assets().add(scene["assets"], file);
        } catch (const std::runtime_error& e) {
            throw SceneError(e.what());
        }
    }
    BuiltScene out;
    PathMap paths;
    std::vector<Pending> pending;
    if (scene.contains("objects")) {
        if (!scene["objects"].is_array()) fail(w, "\"objects\" must be a list");
        for (auto& oj : scene["objects"]) SceneLoader::buildObject(engine, engine.registry(), oj, nullptr, file, out, paths, pending);
    }
    for (auto& p : pending) {
        LoadVisitor v(engine, *p.entry, p.where, paths);
        visitComponent(*p.component, v);
        v.finish();
    }
    return out;
}

}  // namespace qv
