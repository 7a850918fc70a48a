#include "ads/Ads.h"

#include "core/Registry.h"

namespace qv {

void registerAds(Registry&) {}

}  // namespace qv
