// The base of the game's scripts, with the platform's services by name.
#include "script/Script.h"

#include "core/Engine.h"
#include "device/Device.h"
#include "services/AdMediation.h"
#include "services/BannerAdNetwork.h"
#include "services/SocialLogin.h"
#include "services/ZoneAdNetwork.h"
#include "vehicles/Vehicles.h"

namespace qv {

// Like the accessors below, this asks the script's engine for the service on each call and stores
// nothing, so scripts in different engines each reach their own engine's service.
Device& Script::device() const { return Device::of(engineOf(*this)); }
AdMediationClient& Script::ads() const { return AdMediationClient::of(engineOf(*this)); }
SocialLogin& Script::socialLogin() const { return SocialLogin::of(engineOf(*this)); }
ZoneAdNetwork& Script::zoneAds() const { return ZoneAdNetwork::of(engineOf(*this)); }
BannerAdNetwork& Script::bannerAds() const { return BannerAdNetwork::of(engineOf(*this)); }
VehicleSettings& Script::vehicleSettings() const { return VehicleSettings::of(engineOf(*this)); }
VehicleInput& Script::vehicleInput() const { return VehicleInput::of(engineOf(*this)); }
VehicleRoster& Script::vehicles() const { return VehicleRoster::of(engineOf(*this)); }

// Needs only the engine, so a callback can capture that instead of the script and still work once
// the script has been destroyed.
SocialLogin& Script::socialLogin(ScriptEngine& engine) { return SocialLogin::of(engine.self()); }

}  // namespace qv
