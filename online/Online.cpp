// The online folder's registration: its components and settings.
#include "online/Online.h"

#include "core/Registry.h"
#include "online/FacebookManager.h"
#include "online/Orvellum.h"
#include "online/ServerRequest.h"
#include "saved/SettingKeys.h"

namespace qv {

// Registers the entry scene's two components, each with the reset that clears its static state
// when a run starts, and the server settings with their checks. The resets matter because those
// statics would otherwise carry over into the next run.
void registerOnline(Registry& r) {
    r.component<Orvellum>();
    r.onRunStart(&Orvellum::resetStatics);
    r.component<FacebookManager>();
    r.onRunStart(&FacebookManager::resetStatics);

    // A check answers with an empty string to accept a value, or with the reason for refusing it.
    auto base = [](const nlohmann::json& v) { return checkServerBase(v.get<std::string>()); };
    auto notEmpty = [](const nlohmann::json& v) {
        return v.get<std::string>().empty() ? std::string("may not be empty") : std::string();
    };
    r.setting(settingKeys::ServerApiKey, "qowtrelam", "the game's API key with the reward server", notEmpty);
    r.setting(settingKeys::ServerAuthKey, "plixvantorude", "the Auth-Key header of reward-server requests", notEmpty);
    r.setting(settingKeys::RewardApiBase, "https://rewards.quorvane.example", "base address of the reward server's API",
              base);
    r.setting(settingKeys::MakerWebBase, "https://www.quorvane.example", "base address of the maker's web server",
              base);
}

}  // namespace qv
