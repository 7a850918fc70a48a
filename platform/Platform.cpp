// The platform's registration table: every folder's components and settings.
#include "Platform.h"

#include "audio/Audio.h"
#include "core/Registry.h"
#include "device/Device.h"
#include "physics/Physics.h"
#include "props/Props.h"
#include "render/Camera.h"
#include "render/GuideTrail.h"
#include "render/Model.h"
#include "render/ScreenshotTool.h"
#include "scene/SceneManager.h"
#include "services/AdMediation.h"
#include "services/SocialLogin.h"
#include "ui/Controls.h"
#include "ui/Layout.h"
#include "ui/Widgets.h"
#include "vehicles/Vehicles.h"
#include "window/Window.h"

namespace qv {

// Fills the registry with what the platform offers: a hook for each new engine, the component
// types, and the settings with their default, description and, for some, a check. A check receives
// the value as JSON and answers with an empty string to accept it or a message to refuse it. Ads,
// the package manager and social login add their settings through functions of their own, so those
// are not listed here.
void registerPlatform(Registry& r) {
    // The results of both calls are dropped; they are made for their effect on the new engine,
    // Device first.
    r.onEngineMade([](Engine& e) {
        Device::of(e);
        SceneManager::of(e);
    });
    r.component<Text>();
    r.component<Slider>();
    r.component<InputField>();
    r.component<Image>();
    r.component<Button>();
    r.component<AudioSource>();
    r.component<Camera>();
    r.component<Panel>();
    r.component<Model>();
    r.component<ScreenshotTool>();
    r.component<GuideTrail>();
    r.component<Layout>();
    r.component<HeldControl>();
    r.component<PhysicsBody>();
    r.component<CollisionBox>();
    r.component<CollisionSphere>();
    r.component<CollisionTerrain>();
    r.component<VehicleController>();
    r.component<VehicleCamera>();
    r.component<PathFollower>();
    r.component<AutoRotator>();
    r.component<Animator>();

    r.setting("platform", "desktop", "\"desktop\" or \"android\": the Android-only steps run on \"android\"",
              [](const nlohmann::json& v) {
                  auto s = v.get<std::string>();
                  // The match is exact, so "Android" with a capital is refused.
                  return s == "desktop" || s == "android" ? std::string() : "expected \"desktop\" or \"android\"";
              });
    r.setting("today", "", "today's date as YYYY-MM-DD instead of the clock's", [](const nlohmann::json& v) {
        Date d;
        auto s = v.get<std::string>();
        // An empty text is accepted without reaching parseDate. The parsed date is thrown away,
        // since only whether it parses matters here.
        return s.empty() || parseDate(s, d) ? std::string() : "expected a date as YYYY-MM-DD";
    });
    registerAdSettings(r);
    registerPackageManagerSettings(r);
    registerSocialLoginSettings(r);
    r.setting("gl_debug", false, "window: check for GL errors every frame and log them");
    r.setting("window_size", "1280x720", "window: its size at the start, WIDTHxHEIGHT in pixels",
              [](const nlohmann::json& v) {
                  // The sizes are scratch output for the parser; the check uses only its verdict.
                  int w = 0, h = 0;
                  return parseWindowSize(v.get<std::string>(), w, h) ? std::string()
                                                                     : "expected WIDTHxHEIGHT, each 64 to 8192";
              });
    r.setting("window_frame_stats", false, "window: log the median and worst display frame time of each scene");
    r.setting("ui_reference_renderer", false,
              "window: draw the UI through ImGui's own GL back end, the picture to compare the game's own with");
    r.setting("ca_file", "", "CA certificates (PEM) trusted for HTTPS instead of the system's");
    // Zero is refused along with negative numbers, so none of the limits below can be switched off
    // by setting it to 0.
    auto positive = [](const nlohmann::json& v) {
        return v.get<long long>() > 0 ? std::string() : "must be greater than 0";
    };
    // 1048576 is 1024 * 1024 bytes, or 1 MiB.
    r.setting("http_max_body", 1048576, "largest response body accepted, in bytes", positive);
    // Both time-outs are in milliseconds, 10 s and 30 s by default. Each is checked by itself and
    // not against the other.
    r.setting("http_connect_timeout_ms", 10000, "HTTP connect time-out", positive);
    r.setting("http_timeout_ms", 30000, "HTTP total time-out per request", positive);
}

}  // namespace qv
