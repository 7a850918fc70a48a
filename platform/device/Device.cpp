// The device: version, URLs, the phone's services as the game sees them.
#include "device/Device.h"

#include <ctime>

#include "core/Engine.h"
#include "core/Log.h"
#include "core/Settings.h"

#ifndef QV_VERSION
#define QV_VERSION "0.0"
#endif

namespace qv {

// Gives the game its version, platform and date and passes on URLs, reading `platform` and `today`
// from the settings at each call. An opened URL is recorded, then logged, then handed to the
// opener if one is set.
Device::Device(Engine& engine) : Device(engine.settings(), engine.log()) {}
Device& Device::of(Engine& engine) { return engine.system<Device>(); }

std::string Device::versionName() { return QV_VERSION; }

std::string Device::platform() const { return settings_.getString("platform"); }

void Device::openURL(const std::string& url) {
    opened_.push_back(url);
    log_.engine("open url: " + url);
    if (opener_) opener_(url);
}

bool parseDate(const std::string& t, Date& out) {
    int y, m, d;
    char tail;
    // The %c catches trailing text: "2024-02-29x" converts four items and is refused.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || m < 1 || m > 12 || d < 1) return false;
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    int maxDay = days[m - 1] + (m == 2 && leap ? 1 : 0);
    if (d > maxDay) return false;
    out = {y, m, d};
    return true;
}

Date Device::today() const {
    std::string forced = settings_.getString("today");
    Date d;
    // A malformed `today` falls back to the clock.
    if (!forced.empty() && parseDate(forced, d)) return d;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace qv
