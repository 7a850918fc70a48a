// The registry: component types, settings, run-start resets and systems of a run.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Component.h"
#include "core/Settings.h"

namespace qv {

// What a run of the game is made of: the component types scene files may name, the settings with their
// defaults, the class statics to reset when a run starts, and the systems every engine is made with.
class Registry {
public:
    using Factory = std::function<std::unique_ptr<Component>()>;

    template <class T>
    void component() {
        factories_[T::kTypeName] = [] {
            auto c = std::make_unique<T>();
            c->template noteHooksOf<T>();
            return c;
        };
    }
    std::unique_ptr<Component> create(const std::string& typeName) const;
    bool knows(const std::string& typeName) const { return factories_.count(typeName) != 0; }
    std::vector<std::string> componentTypes() const;

    void setting(const std::string& key, nlohmann::json defaultValue, std::string help = "",
                 Settings::Check check = {});
    Settings defaultSettings() const { return settings_; }

    void onRunStart(std::function<void()> reset) { resets_.push_back(std::move(reset)); }
    void runStartHooks() const {
        for (auto& r : resets_) r();
    }

    // Makes systems an engine needs from the start (the scene manager, the device), in the order given.
    void onEngineMade(std::function<void(Engine&)> make) { makers_.push_back(std::move(make)); }
    void makeSystems(Engine& engine) const {
        for (auto& m : makers_) m(engine);
    }

private:
    std::map<std::string, Factory> factories_;
    Settings settings_;
    std::vector<std::function<void()>> resets_;
    std::vector<std::function<void(Engine&)>> makers_;
};

}  // namespace qv
