// The registry: component types, settings, run-start resets and systems of a run.
#include "core/Registry.h"

namespace qv {

std::unique_ptr<Component> Registry::create(const std::string& typeName) const {
    auto it = factories_.find(typeName);
    return it == factories_.end() ? nullptr : it->second();
}

std::vector<std::string> Registry::componentTypes() const {
    std::vector<std::string> out;
    for (auto& [k, _] : factories_) out.push_back(k);
    return out;
}

void Registry::setting(const std::string& key, nlohmann::json defaultValue, std::string help, Settings::Check check) {
    settings_.declare(key, std::move(defaultValue), std::move(help), std::move(check));
}

}  // namespace qv
