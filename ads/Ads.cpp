// The ads folder's registration: its components and settings.
#include "ads/Ads.h"

#include <cctype>

#include "ads/Mediation_ADs.h"
#include "ads/Mediation_InGameAds.h"
#include "core/Registry.h"

namespace qv {

void registerAds(Registry& r) {
    r.component<Mediation_ADs>();
    r.component<Mediation_InGameAds>();
    r.setting(Mediation_ADs::kAppKeySetting, "a7d03e5b", "the game's application key with the ad-mediation client",
              [](const nlohmann::json& v) {
                  // An empty result accepts the value; any other text is the reason for refusing
                  // it. "A7D03E5B" has the right length but fails on its capitals.
                  auto key = v.get<std::string>();
                  bool ok = key.size() == 8;
                  // The bytes are read as unsigned char because std::isdigit is undefined for
                  // negative values.
                  for (unsigned char c : key) ok = ok && (std::isdigit(c) || (c >= 'a' && c <= 'f'));
                  return ok ? std::string() : std::string("expected 8 lowercase hexadecimal characters");
              });
}

}  // namespace qv
