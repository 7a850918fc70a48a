// The base of the game's scripts, with the platform's services by name.
#pragma once
#include "core/Component.h"

namespace qv {

class Device;
class AdMediationClient;
class SocialLogin;
class ZoneAdNetwork;
class BannerAdNetwork;
class VehicleSettings;
class VehicleInput;
class VehicleRoster;

// The base of the game's scripts: a component that reaches every service of the platform by name, whichever
// folder of the platform provides it.
class Script : public Component {
public:
    Device& device() const;
    AdMediationClient& ads() const;  // the ad-mediation client
    SocialLogin& socialLogin() const;
    ZoneAdNetwork& zoneAds() const;  // the zone interstitial network
    BannerAdNetwork& bannerAds() const;
    VehicleSettings& vehicleSettings() const;  // the vehicle package's global settings
    VehicleInput& vehicleInput() const;        // what the driver presses
    VehicleRoster& vehicles() const;           // the vehicle controllers, and which one is in control

    // The social-login SDK of an engine, for callbacks that outlive the script that set them.
    static SocialLogin& socialLogin(ScriptEngine& engine);
};

}  // namespace qv
