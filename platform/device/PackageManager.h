// The simulated package manager: installed and launchable apps.
#pragma once
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv {

class Settings;
class Registry;

// What the package manager raises when it cannot answer a request.
struct PackageManagerError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The intent that starts an installed app.
struct LaunchIntent {
    std::string package;
};

class PackageManager {
public:
    virtual ~PackageManager() = default;
    // The launch intent of `package`, or none when it is not installed or cannot be launched.
    // Throws PackageManagerError when the request itself fails.
    virtual std::optional<LaunchIntent> launchIntentForPackage(const std::string& package) const = 0;
};

// The package manager this machine has: the apps named in the `installed_apps` setting are installed and
// launchable; a non-empty `package_manager_error` makes every request raise with that message. Both are read at
// each request, so a play script's "set" changes them mid-run.
class SimulatedPackageManager : public PackageManager {
public:
    explicit SimulatedPackageManager(const Settings& settings) : settings_(settings) {}
    std::optional<LaunchIntent> launchIntentForPackage(const std::string& package) const override;

private:
    const Settings& settings_;
};

// The app's current activity, from which the package manager is reached.
class Activity {
public:
    explicit Activity(const Settings& settings)
        : packageManager_(std::make_unique<SimulatedPackageManager>(settings)) {}
    PackageManager& packageManager() { return *packageManager_; }

private:
    std::unique_ptr<PackageManager> packageManager_;
};

void registerPackageManagerSettings(Registry&);

}  // namespace qv
