#include "gameplay/Gameplay.h"

#include "core/Registry.h"

namespace qv {

void registerGameplay(Registry&) {}

}  // namespace qv
