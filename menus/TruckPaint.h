// The truck's body colour, kept in its shared material across scene loads.
#pragma once
#include "core/Ref.h"
#include "scene/Assets.h"

namespace qv {

// The truck's body colour is the main texture of its shared material, so it lasts across scene loads.
inline void paintTruck(Material* truck, Texture* texture) {
    if (!truck || !texture) throw NullReference("truck material or body texture not set");
    truck->mainTexture = texture;
}

}  // namespace qv
