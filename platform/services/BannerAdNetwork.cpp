// The simulated banner ad network.
#include "services/BannerAdNetwork.h"

#include "core/Engine.h"
#include "core/Registry.h"

namespace qv {

// Simulates a banner network that becomes ready after a real-time delay, and until then show logs
// the request instead of keeping the placement.
SimulatedBannerNetwork::SimulatedBannerNetwork(Engine& e) : engine_(e), events_(e.clock()) {}

void SimulatedBannerNetwork::initialize(const std::string& gameId, bool testMode) {
    gameId_ = gameId;
    testMode_ = testMode;
    events_.after(engine_.settings().getDouble("banner_init_seconds"), [this] { initialized_ = true; });
}

void SimulatedBannerNetwork::show(const std::string& placementId) {
    // The request is not remembered, so a caller that comes too early has to call show again once
    // isInitialized answers true.
    if (!initialized_) {
        engine_.log().engine("banner network: not initialised, no banner for " + placementId);
        return;
    }
    shown_ = placementId;
}

BannerAdNetwork& BannerAdNetwork::of(Engine& e) { return e.system<SimulatedBannerNetwork>(); }

void registerBannerAdSettings(Registry& r) {
    r.setting("banner_init_seconds", 1.0, "simulated banner network: seconds from initialize to initialised",
              notNegativeSeconds);
}

}  // namespace qv
