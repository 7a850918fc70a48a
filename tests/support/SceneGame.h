// The game's own scenes opened one at a time, for tests.
#pragma once
#include <regex>
#include <stdexcept>
#include <string>

#include "core/SceneObject.h"
#include "scene/Assets.h"
#include "support/GameFixture.h"
#include "ui/HitTest.h"
#include "ui/Widgets.h"

namespace qv::test {

// The game's own scenes, opened one at a time, with their objects reached by path whether shown or not.
class SceneGame : public GameFixture {
protected:
    // A fresh install's run that starts in `scene` (its first frame not yet run).
    void open(const std::string& scene, std::vector<std::string> set = {}) {
        game.reset();
        data = std::make_unique<TempDir>();
        makeEngine(std::move(set));
        engine().startRun(scene);
    }
    // The menu as a player who has answered the terms meets it, once its loading overlay has gone (3 s): what the
    // menu draws over its pages until then takes every press.
    void openMenu() {
        game.reset();
        data = std::make_unique<TempDir>();
        makeEngine();
        prefs().setString("Terms", "accepted");
        engine().startRun("Menu");
        runUntil([&] { return !at("Canvas/loading").shown(); }, 5);
    }
    SceneObject& at(const std::string& path) {
        SceneObject* found = nullptr;
        engine().forEachObject([&](SceneObject& o) {
            if (!found && o.path() == path) found = &o;
        });
        if (!found) throw std::runtime_error("no object " + path);
        return *found;
    }
    template <class T>
    T& component(const std::string& path) {
        T* c = at(path).get<T>();
        if (!c) throw std::runtime_error(path + " has no " + T::kTypeName);
        return *c;
    }
    bool shown(const std::string& path) { return at(path).shownInHierarchy(); }
    // Presses a button of the scene as a player does, where it is drawn; false when it cannot be pressed or
    // something drawn over it takes the press.
    bool click(const std::string& path) { return pressButton(component<Button>(path)) == PressResult::pressed; }
    // Steps of scripts that failed, as the engine logs them ("Type.hook on 'path': what").
    std::vector<std::string> scriptFailures() const {
        static const std::regex failed(R"(^\w+\.\w+ on '[^']*': )");
        std::vector<std::string> out;
        for (auto& l : (*game)->log().lines())
            if (l.level == LogLevel::error && std::regex_search(l.text, failed)) out.push_back(l.text);
        return out;
    }
    std::string truckTexture() {
        Texture* t = Assets::of(engine()).material("TruckBody")->mainTexture;
        return t ? t->name : "";
    }
    void setTruckTexture(const std::string& name) {
        Assets::of(engine()).material("TruckBody")->mainTexture = Assets::of(engine()).texture(name);
    }
};

}  // namespace qv::test
