// The simulated banner ad network.
#pragma once
#include <string>

#include "core/System.h"
#include "services/TimedEvents.h"

namespace qv {

class Engine;
class Registry;

enum class BannerAnchor { topCenter, bottomCenter };

// The banner ad network: initialised with its game id, then places one banner by placement id.
class BannerAdNetwork {
public:
    virtual ~BannerAdNetwork() = default;
    static BannerAdNetwork& of(Engine& e);  // the engine's (simulated) network
    virtual void initialize(const std::string& gameId, bool testMode) = 0;
    virtual bool isInitialized() const = 0;
    virtual void setPosition(BannerAnchor) = 0;
    virtual void show(const std::string& placementId) = 0;
    virtual void hide() = 0;
};

// The network this machine runs on: initialised banner_init_seconds (real time) after initialize, between frames.
class SimulatedBannerNetwork : public System, public BannerAdNetwork {
public:
    explicit SimulatedBannerNetwork(Engine& e);

    void initialize(const std::string& gameId, bool testMode) override;
    bool isInitialized() const override { return initialized_; }
    void setPosition(BannerAnchor a) override { anchor_ = a; }
    void show(const std::string& placementId) override;
    void hide() override { shown_.clear(); }

    void deliverEvents() override { events_.deliverDue(); }

    // For tests and tools.
    const std::string& gameId() const { return gameId_; }
    bool testMode() const { return testMode_; }
    BannerAnchor anchor() const { return anchor_; }
    const std::string& shownPlacement() const { return shown_; }  // "" while no banner is shown

private:
    Engine& engine_;
    TimedEvents events_;
    std::string gameId_;
    bool testMode_ = false;
    bool initialized_ = false;
    BannerAnchor anchor_ = BannerAnchor::bottomCenter;
    std::string shown_;
};

void registerBannerAdSettings(Registry&);

}  // namespace qv
