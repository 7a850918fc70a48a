// The simulated package manager: installed and launchable apps.
#include "device/PackageManager.h"

#include <algorithm>

#include "core/Registry.h"
#include "core/Settings.h"

namespace qv {

// Answers launch requests from the settings: a non-empty error message is thrown before the list
// is looked at, so it fails requests for installed packages too. Both settings are declared by the
// registration function below.
std::optional<LaunchIntent> SimulatedPackageManager::launchIntentForPackage(const std::string& package) const {
    if (std::string error = settings_.getString("package_manager_error"); !error.empty())
        throw PackageManagerError(error);
    auto installed = settings_.getStrings("installed_apps");
    if (std::find(installed.begin(), installed.end(), package) == installed.end()) return std::nullopt;
    return LaunchIntent{package};
}

void registerPackageManagerSettings(Registry& r) {
    // With the empty default, no package is installed.
    r.setting("installed_apps", nlohmann::json::array(),
              "application ids installed and launchable on the simulated device (comma-separated on --set)");
    r.setting("package_manager_error", "", "when not empty, every package-manager request fails with this message");
}

}  // namespace qv
