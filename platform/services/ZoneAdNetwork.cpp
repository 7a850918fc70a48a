// The simulated zone interstitial network.
#include "services/ZoneAdNetwork.h"

#include <algorithm>

#include "core/Engine.h"
#include "core/Registry.h"

namespace qv {

// Turns each interstitial request into one queued result: a general failure, a failure for the
// zone, or a fill followed later by an expiry. Handlers are looked up when an event is delivered,
// so one set after the request still receives it. configure has to come before the request, since
// the checks are made at request time.
SimulatedZoneNetwork::SimulatedZoneNetwork(Engine& e) : engine_(e), events_(e.clock()) {}

void SimulatedZoneNetwork::configure(const std::string& appId, const std::vector<std::string>& zoneIds) {
    ++configurations_;
    appId_ = appId;
    zoneIds_ = zoneIds;
}

int SimulatedZoneNetwork::handlersSet() const {
    return (filled_ ? 1 : 0) + (expiring_ ? 1 : 0) + (closed_ ? 1 : 0) + (failed_ ? 1 : 0) + (failedForZone_ ? 1 : 0);
}

template <class H, class... A>
void SimulatedZoneNetwork::call(const char* what, const H& handler, const A&... args) {
    // An event without a handler is dropped, not held until one is set.
    if (!handler) return;
    try {
        handler(args...);
    } catch (const std::exception& ex) {  // a faulty handler must not take the frame down
        engine_.log().error(std::string("zone network: ") + what + " handler failed: " + ex.what());
    }
}

void SimulatedZoneNetwork::requestInterstitial(const std::string& zoneId, std::optional<ZoneAdOptions> options) {
    requests_.push_back({zoneId, options});
    const auto& s = engine_.settings();
    // This check comes first, so without a network even an unknown zone gets the failure that
    // names no zone.
    if (configurations_ == 0 || !s.getBool("zone_network")) {
        events_.after(0.2, [this] { call("request failed", failed_); });
        return;
    }
    bool known = std::find(zoneIds_.begin(), zoneIds_.end(), zoneId) != zoneIds_.end();
    if (!known || !s.getBool("zone_fill")) {
        events_.after(0.5, [this, zoneId] { call("request failed for zone", failedForZone_, zoneId); });
        return;
    }
    // The serial is taken at the request, so ads are numbered in request order even if a later one
    // fills sooner.
    ZoneAd ad{zoneId, ++serial_};
    double expireIn = s.getDouble("zone_expire_seconds");
    events_.after(s.getDouble("zone_fill_seconds"), [this, ad, expireIn] {
        call("request filled", filled_, ad);
        // Queued when the fill is delivered, so the lifetime counts from there: by default a
        // request at 0 fills at about 2 and expires at about 302 seconds. With a lifetime of 0 the
        // expiry still waits for the next batch.
        events_.after(expireIn, [this, ad] { call("expiring", expiring_, ad); });
    });
}

void SimulatedZoneNetwork::closeAd(const std::string& zoneId) {
    events_.after(0, [this, ad = ZoneAd{zoneId, ++serial_}] { call("closed", closed_, ad); });
}

void SimulatedZoneNetwork::expireAd(const std::string& zoneId) {
    events_.after(0, [this, ad = ZoneAd{zoneId, ++serial_}] { call("expiring", expiring_, ad); });
}

ZoneAdNetwork& ZoneAdNetwork::of(Engine& e) { return e.system<SimulatedZoneNetwork>(); }

void registerZoneAdSettings(Registry& r) {
    r.setting("zone_network", true, "simulated zone network: false = no network, every request fails");
    r.setting("zone_fill", true, "simulated zone network: false = no fill, every request fails for its zone");
    r.setting("zone_fill_seconds", 2.0, "simulated zone network: seconds from a request to a loaded ad",
              notNegativeSeconds);
    r.setting("zone_expire_seconds", 300.0, "simulated zone network: seconds a loaded ad lasts before it expires",
              notNegativeSeconds);
}

}  // namespace qv
