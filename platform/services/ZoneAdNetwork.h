// The simulated zone interstitial network.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/System.h"
#include "services/TimedEvents.h"

namespace qv {

class Engine;
class Registry;

// An interstitial loaded for one zone.
struct ZoneAd {
    std::string zoneId;
    std::uint64_t serial = 0;  // which fill this is
};

// Options of one request: the network's own popups before and after the ad.
struct ZoneAdOptions {
    bool showPrePopup = false;
    bool showPostPopup = false;
};

// The zone-based interstitial network. The game passes no app options at configuration, so there are none here.
class ZoneAdNetwork {
public:
    using AdHandler = std::function<void(const ZoneAd&)>;
    virtual ~ZoneAdNetwork() = default;
    static ZoneAdNetwork& of(Engine& e);  // the engine's (simulated) network

    virtual void configure(const std::string& appId, const std::vector<std::string>& zoneIds) = 0;
    virtual void onRequestFilled(AdHandler) = 0;
    virtual void onExpiring(AdHandler) = 0;
    virtual void onClosed(AdHandler) = 0;
    virtual void onRequestFailed(std::function<void()>) = 0;
    virtual void onRequestFailedForZone(std::function<void(const std::string& zoneId)>) = 0;
    // The result comes as a filled, failed or failed-for-zone event.
    virtual void requestInterstitial(const std::string& zoneId, std::optional<ZoneAdOptions> options = {}) = 0;
};

// The network this machine runs on, in real time, raising its events between frames on the main thread.
// Settings, read at every request:
//   zone_network (true)          false: a request fails (no zone named)
//   zone_fill (true)             false: a request fails for its zone
//   zone_fill_seconds (2)        a request fills this long after it was made
//   zone_expire_seconds (300)    a filled ad expires this long after it filled
// A request before configure fails; one for a zone that was not configured fails for that zone.
class SimulatedZoneNetwork : public System, public ZoneAdNetwork {
public:
    explicit SimulatedZoneNetwork(Engine& e);

    void configure(const std::string& appId, const std::vector<std::string>& zoneIds) override;
    void onRequestFilled(AdHandler h) override { filled_ = std::move(h); }
    void onExpiring(AdHandler h) override { expiring_ = std::move(h); }
    void onClosed(AdHandler h) override { closed_ = std::move(h); }
    void onRequestFailed(std::function<void()> h) override { failed_ = std::move(h); }
    void onRequestFailedForZone(std::function<void(const std::string&)> h) override { failedForZone_ = std::move(h); }
    void requestInterstitial(const std::string& zoneId, std::optional<ZoneAdOptions> options = {}) override;

    void deliverEvents() override { events_.deliverDue(); }

    // For tests and tools.
    struct Request {
        std::string zoneId;
        std::optional<ZoneAdOptions> options;
    };
    bool configured() const { return configurations_ > 0; }
    int configurations() const { return configurations_; }
    const std::string& appId() const { return appId_; }
    const std::vector<std::string>& zoneIds() const { return zoneIds_; }
    const std::vector<Request>& requests() const { return requests_; }
    int handlersSet() const;
    // The player closes a shown ad of `zoneId` (the game itself shows none); delivered with the next batch.
    void closeAd(const std::string& zoneId);
    // A loaded ad of `zoneId` expires now; delivered with the next batch.
    void expireAd(const std::string& zoneId);

private:
    template <class H, class... A>
    void call(const char* what, const H& handler, const A&... args);

    Engine& engine_;
    int configurations_ = 0;
    std::string appId_;
    std::vector<std::string> zoneIds_;
    std::vector<Request> requests_;
    TimedEvents events_;
    std::uint64_t serial_ = 0;
    AdHandler filled_, expiring_, closed_;
    std::function<void()> failed_;
    std::function<void(const std::string&)> failedForZone_;
};

void registerZoneAdSettings(Registry&);

}  // namespace qv
