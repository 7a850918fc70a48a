// The device: version, URLs, the phone's services as the game sees them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/System.h"
#include "device/PackageManager.h"

namespace qv {

class Settings;
class Log;
class Engine;

struct Date {
    int year = 0, month = 0, day = 0;
    bool operator==(const Date&) const = default;
};

// The phone's services as the game sees them. Headless, a URL is recorded instead of opened; the window hands it
// on to the desktop as well.
class Device : public System {
public:
    Device(const Settings& settings, Log& log) : settings_(settings), log_(log), activity_(settings) {}
    explicit Device(Engine& engine);
    static Device& of(Engine& engine);  // the engine's, made with it

    static std::string versionName();  // the project version, e.g. "1.0"
    std::string platform() const;      // "desktop" or "android" (setting `platform`)
    bool isAndroid() const { return platform() == "android"; }

    void openURL(const std::string& url);
    // Where an opened URL goes besides the record and the log: the window's desktop opener; none headless.
    void setOpener(std::function<void(const std::string&)> opener) { opener_ = std::move(opener); }
    const std::vector<std::string>& openedUrls() const { return opened_; }

    void vibrate() { ++vibrations_; }
    int vibrations() const { return vibrations_; }

    void setKeepAwake(bool on) { keepAwake_ = on; }
    bool keepAwake() const { return keepAwake_; }

    Date today() const;  // local date; the `today` setting (YYYY-MM-DD) overrides it

    Activity& currentActivity() { return activity_; }  // reaches the package manager

private:
    const Settings& settings_;
    Log& log_;
    std::vector<std::string> opened_;
    std::function<void(const std::string&)> opener_;
    int vibrations_ = 0;
    bool keepAwake_ = false;
    Activity activity_;
};

// "YYYY-MM-DD" with a real calendar date; false otherwise.
bool parseDate(const std::string& text, Date& out);

}  // namespace qv
