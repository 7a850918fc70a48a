// The game's own settings, once (the platform's are registered beside the services that read them).
#pragma once

namespace qv::settingKeys {
inline constexpr const char* autopilot = "autopilot";          // bool: the autopilot drives the level being played
inline constexpr const char* ServerApiKey = "ServerApiKey";    // str: the game's API key with the reward server
inline constexpr const char* ServerAuthKey = "ServerAuthKey";  // str: the Auth-Key header of reward-server requests
inline constexpr const char* RewardApiBase = "RewardApiBase";  // str: base address of the reward server's API
inline constexpr const char* MakerWebBase = "MakerWebBase";    // str: base address of the maker's web server
}  // namespace qv::settingKeys
