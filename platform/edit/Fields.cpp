// Reading every field of a component through its one visitor.
#include "edit/Fields.h"

#include <cstdio>
#include <cstdlib>

#include "core/Component.h"
#include "core/SceneObject.h"
#include "scene/Assets.h"

namespace qv {

using nlohmann::ordered_json;

// The fewest significant digits that read back as the same float (what std::to_chars writes, which the web build's
// library lacks for floating point).
double shortestOf(float f) {
    // Nine significant digits are enough for any finite float to survive the trip to text and
    // back, so the loop stops there. 0.35f already matches at two digits: "0.35" parses to a
    // double that narrows to the same float, and that double is returned.
    char buf[32];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        const double back = std::strtod(buf, nullptr);
        if (static_cast<float>(back) == f) return back;
    }
    // Reached when no text compared equal, as with NaN, which is unequal even to itself.
    return f;
}

// The root itself goes by its bare name, an object below it by the path without the root's prefix,
// anything else by its full scene path. With the root at "Levels/Level1", the object
// "Levels/Level1/Load" becomes "Load".
ordered_json referenceTo(const SceneObject* target, const SceneObject* fileRoot) {
    if (!target) return nullptr;
    if (fileRoot) {
        if (target == fileRoot) return fileRoot->name();
        // The trailing slash keeps a sibling such as "Levels/Level10" from passing as a child of
        // "Levels/Level1".
        const std::string root = fileRoot->path() + "/";
        const std::string path = target->path();
        if (path.compare(0, root.size(), root) == 0) return path.substr(root.size());
    }
    return target->path();
}

namespace {

// Joins the owning object's reference and the component's type name with "#". The get to a string
// is sound because the object's address is never null, so referenceTo answers a text here.
ordered_json componentReference(Component* c, const SceneObject* fileRoot) {
    if (!c) return nullptr;
    return referenceTo(&c->object(), fileRoot).get<std::string>() + "#" + c->typeName();
}

// The visitor hands over each field by mutable reference, but this one just copies values into
// `out`, in the order of the calls.
class Reader : public FieldVisitor {
public:
    explicit Reader(const SceneObject* fileRoot) : root_(fileRoot) {}
    std::vector<FieldView> out;

    void field(const char* n, int& v) override { add(n, FieldView::integer, v); }
    // Widening the float directly would put its rounding noise into the JSON, so it goes through
    // shortestOf first.
    void field(const char* n, float& v) override { add(n, FieldView::number, shortestOf(v)); }
    void field(const char* n, double& v) override { add(n, FieldView::number, v); }
    void field(const char* n, bool& v) override { add(n, FieldView::boolean, v); }
    void field(const char* n, std::string& v) override { add(n, FieldView::text, v); }
    void field(const char* n, std::vector<int>& v) override { add(n, FieldView::integers, v); }
    void field(const char* n, std::vector<float>& v) override {
        ordered_json list = ordered_json::array();
        for (float f : v) list.push_back(shortestOf(f));
        add(n, FieldView::numbers, list);
    }
    void field(const char* n, std::vector<std::string>& v) override { add(n, FieldView::texts, v); }
    void field(const char* n, Ref<SceneObject>& v) override { add(n, FieldView::object, referenceTo(v.get(), root_)); }
    void field(const char* n, std::vector<Ref<SceneObject>>& v) override {
        ordered_json list = ordered_json::array();
        // An empty reference stays in the list as null, so positions match the component's own
        // list.
        for (auto& r : v) list.push_back(referenceTo(r.get(), root_));
        add(n, FieldView::objects, list);
    }
    void field(const char* n, std::vector<Binding>& v) override {
        ordered_json list = ordered_json::array();
        for (auto& b : v) {
            ordered_json e{{"target", b.target}, {"action", b.action}};
            // A binding without an argument gets no "arg" key at all, rather than a null one.
            if (!b.arg.is_null()) e["arg"] = b.arg;
            list.push_back(e);
        }
        add(n, FieldView::bindings, list);
    }
    void componentField(const char* n, ComponentSlot slot) override {
        add(n, FieldView::component, componentReference(slot.get(), root_));
        // add() has just appended this field's view, so back() is the one to complete; the same
        // holds in the other methods that set `wants`.
        out.back().wants = slot.typeName;
    }
    void componentListField(const char* n, const char* typeName, std::function<void(std::size_t)>,
                            std::function<ComponentSlot(std::size_t)> at, std::function<std::size_t()> size) override {
        ordered_json list = ordered_json::array();
        // The list is walked through `size` and `at` alone; the first callback is left unnamed and
        // is not called.
        for (std::size_t i = 0, k = size(); i < k; ++i) list.push_back(componentReference(at(i).get(), root_));
        add(n, FieldView::components, list);
        out.back().wants = typeName;
    }
    void assetField(const char* n, AssetSlot slot) override {
        const void* a = slot.get();
        ordered_json name = nullptr;
        const char* kind = "";
        // The slot's pointer is untyped, so its kind decides which cast is valid. An empty slot
        // keeps its kind but has null for a name.
        switch (slot.kind) {
            case AssetSlot::material:
                kind = "material";
                if (a) name = static_cast<const Material*>(a)->name;
                break;
            case AssetSlot::texture:
                kind = "texture";
                if (a) name = static_cast<const Texture*>(a)->name;
                break;
            case AssetSlot::clip:
                kind = "clip";
                if (a) name = static_cast<const AudioClip*>(a)->name;
                break;
        }
        add(n, FieldView::asset, name);
        out.back().wants = kind;
    }
    // Marks a view already collected, found by name, so it has an effect only after the field
    // itself was visited. checkedText depends on the same order.
    void requiredReference(const char* n, bool) override {
        for (auto& f : out)
            if (f.name == n) f.required = true;
    }
    void checkedText(const char* n, const std::string&, TextCheck check) override {
        for (auto& f : out)
            if (f.name == n) f.check = check;
    }

private:
    void add(const char* n, FieldView::Kind kind, ordered_json value) {
        FieldView f;
        f.name = n;
        f.kind = kind;
        f.value = std::move(value);
        out.push_back(std::move(f));
    }
    const SceneObject* root_;
};

}  // namespace

std::vector<FieldView> readFields(Component& c, const SceneObject* fileRoot) {
    Reader r(fileRoot);
    visitComponent(c, r);
    // A member of a local is not moved from implicitly on return; without std::move the whole
    // vector would be copied.
    return std::move(r.out);
}

}  // namespace qv
